// Placeholder until the real host lands.
#include <cstdio>

int main() {
  std::puts("preview: the window host is not built yet");
  return 1;
}

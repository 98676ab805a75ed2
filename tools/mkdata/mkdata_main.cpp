// Placeholder data set: the right sizes, blank contents.
#include <cstdio>
#include <string>
#include <vector>

#include "music/modules.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: preview-mkdata OUTDIR\n", stderr);
    return 2;
  }
  const std::string dir = argv[1];
  auto write = [&](const char* name, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
      std::perror(name);
      std::exit(1);
    }
  };
  write("preview.gfx", std::vector<uint8_t>(120619, 0));
  for (int n = 1; n <= 3; ++n) {
    std::vector<uint8_t> m = music::ComposeModule(n);
    std::fill(m.begin(), m.begin() + 1083, 0);
    write(("preview" + std::to_string(n) + ".sfx").c_str(), m);
  }
  return 0;
}

// Runs the whole program on the virtual host (first version: terminal answer only).
#include <cstdio>
#include <cstring>
#include <string>

#include "driver/demo.h"
#include "host/virtual_host.h"

int main(int argc, char** argv) {
  host::VirtualHostOptions options;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--answer") == 0 && i + 1 < argc) {
      options.answer = argv[++i];
    } else if (std::strcmp(argv[i], "--until") == 0 && i + 1 < argc) {
      options.until = static_cast<uint64_t>(std::stod(argv[++i]) * 1e9);
    } else {
      std::fputs("usage: preview-capture [--answer TEXT] [--until SECONDS]\n", stderr);
      return 2;
    }
  }
  host::VirtualHost vhost(options);
  host::SetHost(&vhost);
  return RunProgram();
}

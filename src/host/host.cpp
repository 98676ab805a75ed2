/*
 * Keeps an unowned pointer to the current host; nested ScopedHost objects must end in reverse
 * order to restore it correctly.
 */
#include "host/host.h"

#include <cstdio>
#include <cstdlib>

namespace host {

namespace {
Host* gHost = nullptr;
}

Host& TheHost() {
  if (!gHost) {
    std::fputs("internal error: no host\n", stderr);
    std::abort();
  }
  return *gHost;
}

void SetHost(Host* h) {
  gHost = h;
}

ScopedHost::ScopedHost(Host& h) : previous_(gHost) {
  gHost = &h;
}
ScopedHost::~ScopedHost() {
  gHost = previous_;
}

}  // namespace host

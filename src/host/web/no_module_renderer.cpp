#include "host/module_renderer.h"

namespace host {

// The browser build has no module library of its own (the page plays the
// music), so its virtual host only reads the modules.
std::unique_ptr<ModuleRenderer> MakeModuleRenderer() {
  return nullptr;
}

}  // namespace host

// The module files rest on disk with their first 1083 bytes blank; the
// headers live at the end of the data file and are put in only while the
// player loads the module.
#pragma once

#include <cstdint>
#include <string>

void RestoreModuleHeader(int32_t headerOffset, const std::string& moduleName, bool resetClock);

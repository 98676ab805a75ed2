// preview-mkdata OUTDIR: writes preview.gfx and preview1..3.sfx into OUTDIR.
#include <cstdio>
#include <exception>
#include <fstream>
#include <string>

#include "dataset.h"
#include "resources/layout.h"

namespace {

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: preview-mkdata OUTDIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  try {
    const mkdata::DataSet set = mkdata::BuildDataSet();
    const char* moduleNames[3] = {layout::kModule1Name, layout::kModule2Name, layout::kModule3Name};
    bool ok = WriteFile(dir + "/" + layout::kGfxName, set.gfx);
    for (int n = 0; n < 3; ++n)
      ok = ok && WriteFile(dir + "/" + moduleNames[n], set.modules[static_cast<size_t>(n)]);
    if (!ok) {
      std::fprintf(stderr, "preview-mkdata: cannot write into %s\n", dir.c_str());
      return 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "preview-mkdata: %s\n", e.what());
    return 1;
  }
  return 0;
}

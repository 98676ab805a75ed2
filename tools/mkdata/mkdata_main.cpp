// preview-mkdata OUTDIR: writes preview.gfx and preview1..3.sfx into OUTDIR.
#include <cstdio>
#include <exception>
#include <fstream>
#include <string>
#include <vector>

#include "dataset.h"
#include "host/command_line.h"
#include "preview_version.h"
#include "resources/layout.h"

namespace {

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

constexpr const char* kUsage = "usage: preview-mkdata [--help] [--version] OUTDIR";

constexpr int kVersion = 256;
constexpr option kLongOptions[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
};

}  // namespace

int main(int argc, char** argv) {
  bool help = false;
  bool version = false;
  auto handle = [&](int code, const char*, std::string&) {
    (code == 'h' ? help : version) = true;
    return true;
  };
  std::vector<std::string> rest;
  std::string error;
  if (!host::cli::ParseOptions(std::vector<std::string>(argv, argv + argc), "h", kLongOptions, handle, rest,
                               error)) {
  } else if (help) {
    std::printf(
        "%s\n\nWrites the data set of preview into OUTDIR (which must exist): %s and\n"
        "%s, %s, %s.\n\n  -h, --help  this text\n  --version   the version\n",
        kUsage, layout::kGfxName, layout::kModule1Name, layout::kModule2Name, layout::kModule3Name);
    return 0;
  } else if (version) {
    std::printf("preview-mkdata %s\n", PREVIEW_VERSION);
    return 0;
  } else if (rest.size() != 1) {
    error = rest.empty() ? "no OUTDIR given" : "unexpected argument " + rest[1];
  }
  if (!error.empty()) {
    std::fprintf(stderr, "preview-mkdata: %s\n%s\n", error.c_str(), kUsage);
    return 2;
  }
  const std::string dir = rest.front();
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

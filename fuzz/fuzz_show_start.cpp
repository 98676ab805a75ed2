// Runs the show on a mutated data set, with music on so the module headers
// are restored and every module is loaded by the real module player.
//
// The input is a list of patches to a base data set (the files in
// $PREVIEW_FUZZ_DATA, or blank files of the right sizes), so every input keeps
// the sizes the start-up checks want and small inputs reach deep into the show:
//   byte 0        what runs (low 3 bits, see kModes); bit 3: music off
//   then records  offset (3 bytes, little-endian, taken modulo the four files
//                 laid end to end: preview.gfx, preview1..3.sfx), length L
//                 (1 byte), then L bytes written there (cut at the file's end)
// The whole show takes long under the sanitizers, so most modes run the intro
// (start-up checks, module 1, both pictures, the point data) and then one later
// part with the demo clock moved on to just before that part's own ending.
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "driver/demo.h"
#include "driver/startup.h"
#include "effects/burning_credits.h"
#include "effects/dot_field.h"
#include "effects/dot_picture_wave.h"
#include "effects/fire_buffer.h"
#include "effects/intro.h"
#include "effects/morph_cloud.h"
#include "effects/title_words.h"
#include "host/virtual/virtual_host.h"
#include "host/xmp/module_player.h"
#include "music/player.h"
#include "platform/clock.h"
#include "platform/vga.h"
#include "resources/layout.h"
#include "runtime/errors.h"
#include "runtime/globals.h"

namespace {

constexpr std::array<const char*, 4> kShowFiles = {layout::kGfxName, layout::kModule1Name,
                                                   layout::kModule2Name, layout::kModule3Name};
constexpr std::array<size_t, 4> kShowSizes = {layout::kGfxSize, layout::kModule1Size, layout::kModule2Size,
                                              layout::kModule3Size};

struct ShowBase {
  std::filesystem::path dir;
  std::array<std::vector<uint8_t>, 4> files;
};

// The work folder goes when the process ends (every -fork worker has its own).
char gShowDir[512];
void RemoveShowDir() {
  std::error_code ec;
  std::filesystem::remove_all(gShowDir, ec);
}

const ShowBase& Base() {
  static const ShowBase base = [] {
    ShowBase b;
    b.dir = std::filesystem::temp_directory_path() / ("fuzz-show-" + std::to_string(::getpid()));
    std::filesystem::create_directories(b.dir);
    std::snprintf(gShowDir, sizeof gShowDir, "%s", b.dir.c_str());
    std::atexit(RemoveShowDir);
    const char* data = std::getenv("PREVIEW_FUZZ_DATA");
    for (size_t i = 0; i < kShowFiles.size(); ++i) {
      if (data) {
        std::ifstream f(std::filesystem::path(data) / kShowFiles[i], std::ios::binary);
        b.files[i].assign(std::istreambuf_iterator<char>(f), {});
      }
      b.files[i].resize(kShowSizes[i], 0);
    }
    return b;
  }();
  return base;
}

// The real host's sound path: load the whole file, then play a little of it.
class ShowFuzzHost : public host::VirtualHost {
 public:
  using host::VirtualHost::VirtualHost;
  int MusicStart(const std::string& path, unsigned rate) override {
    started_.push_back(path);
    const int rc = player_.Start(path, rate);
    int16_t samples[2000];
    player_.Render(samples, std::size(samples));
    return rc;
  }
  void MusicVolume(const uint8_t volumes[4]) override { player_.SetVolumes(volumes); }
  void MusicStop() override { player_.Stop(); }
  const std::vector<std::string>& Started() const { return started_; }

 private:
  host::ModulePlayer player_;
  std::vector<std::string> started_;
};

void WriteShowFiles(const std::filesystem::path& dir, const std::array<std::vector<uint8_t>, 4>& files) {
  std::filesystem::create_directories(dir);
  for (size_t i = 0; i < files.size(); ++i) {
    std::ofstream f(dir / kShowFiles[i], std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(files[i].data()), static_cast<std::streamsize>(files[i].size()));
  }
}

void ApplyPatches(std::array<std::vector<uint8_t>, 4>& files, const uint8_t* data, size_t size) {
  size_t total = 0;
  for (size_t s : kShowSizes) total += s;
  size_t k = 0;
  while (k + 4 <= size) {
    size_t at = (static_cast<size_t>(data[k]) | static_cast<size_t>(data[k + 1]) << 8 |
                 static_cast<size_t>(data[k + 2]) << 16) %
                total;
    size_t length = data[k + 3];
    k += 4;
    size_t file = 0;
    while (at >= kShowSizes[file]) at -= kShowSizes[file++];
    for (; length > 0 && k < size && at < kShowSizes[file]; --length) files[file][at++] = data[k++];
    k += length;  // the bytes past the file's end are skipped, not spilled into the next
  }
}

enum class Part { Intro, TitleWords, DotField, Wave, Morph, Credits, WholeShow };

struct Mode {
  Part part;
  double until;     // seconds of emulated time
  double escapeAt;  // Escape pressed then: ends a part still running, or is the key the end screen waits for
};

constexpr Mode kModes[8] = {
    {Part::Intro, 9, 8.9},       {Part::TitleWords, 30, 29.9}, {Part::DotField, 20, 19.9},
    {Part::Wave, 20, 19.9},      {Part::Morph, 20, 19.9},      {Part::Credits, 30, 11},
    {Part::WholeShow, 40, 39.9}, {Part::WholeShow, 200, 140},
};

// The demo clock moved on, as if the show had run up to there.
void SkipTo(uint8_t minutes, uint8_t seconds) {
  TimeOfDay t;
  t.minutes = minutes;
  t.seconds = seconds;
  SetTimeOfDay(t);
}

// The start of the program and the intro, then one part on its own.
[[noreturn]] void RunPart(Part part) {
  StartupChecks();
  BeginShow();
  RunIntro();
  switch (part) {
    case Part::TitleWords:
      SkipTo(0, 30);
      RunTitleWords();
      break;
    case Part::DotField:
      InitMode13();
      SkipTo(0, 57);
      RunDotField();
      break;
    case Part::Wave:
      InitMode13();
      ClockRestore();
      ClockReset();
      SkipTo(0, 30);
      RunDotPictureWave();
      break;
    case Part::Morph:
      InitMode13();
      SkipTo(1, 8);
      RunMorphCloud();
      break;
    case Part::Credits:
      InitPlanarMode();
      RunBurningCredits();
      break;
    default:
      break;
  }
  ExitDemo();
}

// What the program's entry point does around RunDemo, for one part.
int RunPartAsProgram(Part part) {
  ResetProgramState();
  return RunToEnd([part] { RunPart(part); });
}

[[noreturn]] void Broken(const char* what, const std::string& detail) {
  std::fprintf(stderr, "fuzz_show_start: %s: %s\n", what, detail.c_str());
  std::abort();
}

// What must hold whatever the data: with every file of the right size the show
// never fails, and a module file that was loaded is blank on disk again.
void CheckOutcome(int exitCode, const ShowFuzzHost& vh) {
  if (exitCode != 0) Broken("the show failed", "exit code " + std::to_string(exitCode) + ": " + vh.Console());
  for (const std::string& name : vh.Started()) {
    std::ifstream f(name, std::ios::binary);
    char header[layout::kModuleHeaderSize] = {};
    f.read(header, sizeof header);
    for (char c : header) {
      if (c != 0) Broken("module header left on disk", name);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const ShowBase& base = Base();
  std::array<std::vector<uint8_t>, 4> files = base.files;
  ApplyPatches(files, data + 1, size - 1);
  WriteShowFiles(base.dir, files);

  const auto old = std::filesystem::current_path();
  std::filesystem::current_path(base.dir);
  host::VirtualHostOptions o;
  const Mode& mode = kModes[data[0] & 7];
  o.answer = (data[0] & 8) ? "n" : "y";
  o.consoleToStdout = false;
  o.until = static_cast<uint64_t>(mode.until * 1e9);
  host::TimedKey escape;
  escape.at = static_cast<uint64_t>(mode.escapeAt * 1e9);
  escape.key = host::KeyForCharacter('\x1b');
  o.windowKeys.push_back(escape);
  ShowFuzzHost vh(o);
  const host::ScopedHost hostScope(vh);
  const int exitCode = mode.part == Part::WholeShow ? RunProgram() : RunPartAsProgram(mode.part);
  // For looking into a crash or a corpus: how the run ended.
  if (std::getenv("PREVIEW_FUZZ_VERBOSE")) {
    std::fprintf(stderr, "mode %d: exit %d at %.2f s: %s\n", data[0] & 7, exitCode,
                 static_cast<double>(vh.Now()) / 1e9, vh.Console().c_str());
  }
  CheckOutcome(exitCode, vh);
  std::filesystem::current_path(old);
  return 0;
}

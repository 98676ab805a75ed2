// Helpers for the tests that feed the whole program bad data and faults: a
// small data set of the right sizes, a record of a folder to prove nothing
// changed on disk, and a virtual host that fails where a test tells it to.
#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "driver/demo.h"
#include "host/virtual/virtual_host.h"
#include "host/xmp/module_player.h"
#include "platform/clock.h"
#include "platform/vga.h"
#include "resources/layout.h"
#include "test_support.h"

namespace faults {

using testing_support::ReadFile;
using testing_support::WriteFile;

// ---- A data set of the right sizes ------------------------------------------

struct PictureFixture {
  uint8_t header[5] = {0x0A, 5, 1, 8, 1};  // bytes 0, 1, 2, 3 and 65 of the header
  uint8_t marker = 12;
  uint8_t red = 0;            // every trailer entry gets this colour (8-bit)
  std::vector<uint8_t> data;  // pixel data; filled up with `fill`
  uint8_t fill = 0;
};

// Writes a picture into gfx[start, end): header, data (padded to the region
// with `fill`), trailer.
inline void PlacePicture(std::vector<uint8_t>& gfx, int32_t start, int32_t end, const PictureFixture& p) {
  uint8_t* h = gfx.data() + start;
  std::fill(h, gfx.data() + end, 0);
  h[0] = p.header[0];
  h[1] = p.header[1];
  h[2] = p.header[2];
  h[3] = p.header[3];
  h[65] = p.header[4];
  const int32_t dataStart = start + 128;
  const int32_t dataEnd = end - 769;
  for (int32_t i = dataStart; i < dataEnd; ++i) {
    const size_t k = static_cast<size_t>(i - dataStart);
    gfx[static_cast<size_t>(i)] = k < p.data.size() ? p.data[k] : p.fill;
  }
  gfx[static_cast<size_t>(dataEnd)] = p.marker;
  for (int e = 0; e < 256; ++e) {
    gfx[static_cast<size_t>(dataEnd + 1 + 3 * e)] = p.red;
    gfx[static_cast<size_t>(dataEnd + 2 + 3 * e)] = static_cast<uint8_t>(e);
    gfx[static_cast<size_t>(dataEnd + 3 + 3 * e)] = 0;
  }
}

// Module header i (1..3) as the data file keeps it: a byte pattern that a
// blank file never holds.
inline uint8_t HeaderByte(int module, size_t i) {
  return static_cast<uint8_t>(0x40 + module * 17 + i % 13);
}

inline int32_t HeaderOffset(int module) {
  return module == 1 ? layout::kModule1Header : module == 2 ? layout::kModule2Header : layout::kModule3Header;
}

inline const char* ModuleName(int module) {
  return module == 1 ? layout::kModule1Name : module == 2 ? layout::kModule2Name : layout::kModule3Name;
}

inline int32_t ModuleSize(int module) {
  return module == 1 ? layout::kModule1Size : module == 2 ? layout::kModule2Size : layout::kModule3Size;
}

// A data file that lets the show run: the three pictures valid (each a flat
// colour), point data zero, the module headers filled in.
inline std::vector<uint8_t> FixtureGfx() {
  std::vector<uint8_t> gfx(static_cast<size_t>(layout::kGfxSize), 0);
  PictureFixture glyphs;
  glyphs.fill = 3;
  glyphs.red = 200;
  PlacePicture(gfx, layout::kGlyphSheet, layout::kGlyphSheetEnd, glyphs);
  PictureFixture intro;
  intro.fill = 7;
  intro.red = 100;
  PlacePicture(gfx, layout::kIntroPicture, layout::kIntroPictureEnd, intro);
  PictureFixture wave;
  wave.fill = 9;
  wave.red = 40;
  PlacePicture(gfx, layout::kWavePicture, layout::kWavePictureEnd, wave);
  for (int m = 1; m <= 3; ++m) {
    for (size_t i = 0; i < static_cast<size_t>(layout::kModuleHeaderSize); ++i) {
      gfx[static_cast<size_t>(HeaderOffset(m)) + i] = HeaderByte(m, i);
    }
  }
  return gfx;
}

// A module file as it rests on disk: the header blank, the rest not.
inline std::vector<uint8_t> BlankModule(int module) {
  std::vector<uint8_t> bytes(static_cast<size_t>(ModuleSize(module)));
  for (size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = i < static_cast<size_t>(layout::kModuleHeaderSize) ? 0 : static_cast<uint8_t>(i * 7 + module);
  }
  return bytes;
}

// The same file with its header restored, as a run killed between the two
// writes leaves it.
inline std::vector<uint8_t> RestoredModule(int module) {
  std::vector<uint8_t> bytes = BlankModule(module);
  for (size_t i = 0; i < static_cast<size_t>(layout::kModuleHeaderSize); ++i)
    bytes[i] = HeaderByte(module, i);
  return bytes;
}

inline void WriteFixtureDataSet(const std::vector<uint8_t>& gfx = FixtureGfx()) {
  WriteFile(layout::kGfxName, gfx);
  for (int m = 1; m <= 3; ++m) WriteFile(ModuleName(m), BlankModule(m));
}

// ---- What is on disk ----------------------------------------------------------

struct DiskEntry {
  bool directory = false;
  unsigned mode = 0;
  int64_t mtimeNs = 0;
  std::vector<uint8_t> bytes;
  bool operator==(const DiskEntry&) const = default;
};

// Every entry of the current folder (and the folder's own mode under "."),
// with contents and modification times.
inline std::map<std::string, DiskEntry> Snapshot() {
  std::map<std::string, DiskEntry> out;
  auto stamp = [](const std::filesystem::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    DiskEntry e;
    e.directory = S_ISDIR(st.st_mode);
    e.mode = st.st_mode & 07777;
    e.mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return e;
  };
  out["."] = stamp(".");
  out["."].mtimeNs = 0;  // the folder's own time follows its entries, which are compared one by one
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    const std::string name = entry.path().filename().string();
    DiskEntry e = stamp(entry.path());
    if (!e.directory) e.bytes = ReadFile(name);
    out[name] = e;
  }
  return out;
}

// Names of the entries whose contents, kind or mode differ (times ignored).
inline std::vector<std::string> ContentChanges(const std::map<std::string, DiskEntry>& before,
                                               const std::map<std::string, DiskEntry>& after) {
  std::vector<std::string> changed;
  for (const auto& [name, e] : before) {
    auto it = after.find(name);
    if (it == after.end()) {
      changed.push_back(name + " (gone)");
    } else if (it->second.bytes != e.bytes || it->second.directory != e.directory ||
               it->second.mode != e.mode) {
      changed.push_back(name);
    }
  }
  for (const auto& [name, e] : after) {
    if (!before.count(name)) changed.push_back(name + " (new)");
  }
  return changed;
}

// ---- Running the program --------------------------------------------------------

// A virtual host that fails on request: the nth console write answers with an
// error code, the nth module start fails, and a hook runs once per frame of
// emulated time (to pull files away while the show runs).
struct Faults {
  int failConsoleWrite = 0;  // 1-based number of the write that fails; 0: none
  bool failLaterWrites = false;
  int consoleError = 29;
  int failMusicStart = 0;  // 1-based; -1: every start
  int musicError = 1;
  bool realPlayer = false;  // load through the module player, as the real host does
  std::function<void(uint64_t frame)> onFrame;
  std::function<void(const std::string& path)> whileLoading;  // runs inside the module player's load
};

class FaultHost : public host::VirtualHost {
 public:
  FaultHost(host::VirtualHostOptions options, Faults faults)
      : host::VirtualHost(Wire(std::move(options), faults)), faults_(std::move(faults)) {}

  int ConsoleWrite(std::string_view text) override {
    ++writes_;
    if (faults_.failConsoleWrite != 0 && (writes_ == faults_.failConsoleWrite ||
                                          (faults_.failLaterWrites && writes_ > faults_.failConsoleWrite))) {
      return faults_.consoleError;
    }
    return host::VirtualHost::ConsoleWrite(text);
  }
  int MusicStart(const std::string& path, unsigned rate) override {
    ++starts_;
    started_.push_back(path);
    if (faults_.failMusicStart == -1 || starts_ == faults_.failMusicStart) return faults_.musicError;
    // What the player would load: the module file as it is at this moment.
    loaded_.push_back(ReadFile(path));
    if (faults_.whileLoading) faults_.whileLoading(path);
    if (faults_.realPlayer) {
      const int rc = player_.Start(path, rate);
      results_.push_back(rc);
      return rc;
    }
    return host::VirtualHost::MusicStart(path, rate);
  }

  const std::vector<std::string>& Started() const { return started_; }
  const std::vector<std::vector<uint8_t>>& Loaded() const { return loaded_; }
  const std::vector<int>& Results() const { return results_; }
  const std::vector<std::pair<std::string, double>>& Marks() const { return marks_; }

  void Mark(const char* part) override { marks_.emplace_back(part, static_cast<double>(Now()) / 1e9); }

 private:
  static host::VirtualHostOptions Wire(host::VirtualHostOptions o, const Faults& f) {
    if (f.onFrame) {
      auto previous = o.wantFrame;
      auto hook = f.onFrame;
      o.wantFrame = [previous, hook](uint64_t n) {
        hook(n);
        return previous ? previous(n) : false;
      };
    }
    return o;
  }

  Faults faults_;
  int writes_ = 0;
  int starts_ = 0;
  std::vector<std::string> started_;
  std::vector<std::vector<uint8_t>> loaded_;
  std::vector<int> results_;
  std::vector<std::pair<std::string, double>> marks_;
  host::ModulePlayer player_;
};

struct RunOutcome {
  int exitCode = 0;
  std::string console;
  std::map<uint64_t, host::IndexedFrame> frames;
  std::vector<std::string> started;                   // module files the player was asked for
  std::vector<std::vector<uint8_t>> loaded;           // their contents at that moment
  std::vector<int> playerResults;                     // with the real player: what each load gave
  std::vector<std::pair<std::string, double>> marks;  // parts of the show begun, with their times
  bool textMode = false;                              // the screen after the program ended
  double endSeconds = 0;                              // emulated time at the end
  uint32_t timeOfDayHundredths = 0;                   // the program's time of day at the end
};

struct ShowRun {
  std::string answer = "y";
  std::vector<double> escapeAt;  // seconds of emulated time
  std::optional<double> until;   // window closed then
  std::vector<double> frameAt;   // frames to keep, by time
  uint16_t speedTicks = 2;
  uint32_t timeOfDayHundredths = 12u * 360000u;
  uint32_t moduleLockWaitMs = host::kModuleLockWaitMs;
  Faults faults;
};

inline RunOutcome RunShow(const ShowRun& run) {
  host::VirtualHostOptions o;
  o.answer = run.answer;
  o.speedTicks = run.speedTicks;
  o.timeOfDayHundredths = run.timeOfDayHundredths;
  o.moduleLockWaitMs = run.moduleLockWaitMs;
  o.consoleToStdout = false;
  for (double t : run.escapeAt) o.windowKeys.push_back(testing_support::WindowKey(t, 27, 1));
  if (run.until) o.until = static_cast<uint64_t>(*run.until * 1e9);
  RunOutcome out;
  std::vector<uint64_t> wanted;
  for (double t : run.frameAt) wanted.push_back(host::FrameAt(static_cast<uint64_t>(t * 1e9)));
  if (!wanted.empty()) {
    o.wantFrame = [wanted](uint64_t n) { return std::find(wanted.begin(), wanted.end(), n) != wanted.end(); };
    o.onFrame = [&out](uint64_t n, const host::IndexedFrame& f) { out.frames[n] = f; };
  }
  FaultHost vh(o, run.faults);
  const host::ScopedHost hostScope(vh);
  out.exitCode = RunProgram();
  out.console = vh.Console();
  out.started = vh.Started();
  out.loaded = vh.Loaded();
  out.playerResults = vh.Results();
  out.marks = vh.Marks();
  out.textMode = Vga.mode == VideoMode::TextMode;
  out.endSeconds = static_cast<double>(vh.Now()) / 1e9;
  const TimeOfDay t = ReadTimeOfDay();
  out.timeOfDayHundredths = ((t.hours * 60u + t.minutes) * 60u + t.seconds) * 100u + t.hundredths;
  return out;
}

inline bool Reached(const RunOutcome& r, const std::string& part) {
  return std::any_of(r.marks.begin(), r.marks.end(), [&](const auto& m) { return m.first == part; });
}

inline const host::IndexedFrame* FrameAtTime(const RunOutcome& r, double seconds) {
  auto it = r.frames.find(host::FrameAt(static_cast<uint64_t>(seconds * 1e9)));
  return it == r.frames.end() ? nullptr : &it->second;
}

}  // namespace faults

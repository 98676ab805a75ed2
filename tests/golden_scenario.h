// The golden runs: the whole program on the virtual host, written as lines
// ("frame N HASH", "part NAME N", "console HASH", "audio SAMPLES HASH",
// "exit CODE", "modules unchanged"). Shared by the native golden test and the
// same runs compiled for the browser.
#pragma once

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "driver/demo.h"
#include "host/fnv.h"
#include "host/virtual/virtual_host.h"
#include "test_support.h"

namespace golden {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::TempDir;

inline constexpr uint64_t kEvery = 10;

using host::Fnv;

inline std::string Hex(uint64_t v) {
  char b[17];
  std::snprintf(b, sizeof b, "%016llx", static_cast<unsigned long long>(v));
  return b;
}

struct Scenario {
  const char* name;
  std::string answer;
  bool escapeAt200;
  const char* removeFile;
};

// One run as lines, with every frame whose number is a multiple of every. A
// build without a module renderer has no soundtrack to pin, so its runs leave
// out the audio line.
inline std::vector<std::string> RunScenario(const Scenario& sc, const std::string& dataDir,
                                            uint64_t every = kEvery) {
  TempDir dir;
  for (const auto& e : fs::directory_iterator(dataDir)) fs::copy_file(e.path(), e.path().filename());
  if (sc.removeFile) fs::remove(sc.removeFile);
  std::map<std::string, std::vector<uint8_t>> before;
  for (const char* n : {"preview1.sfx", "preview2.sfx", "preview3.sfx"}) before[n] = ReadFile(n);

  std::vector<std::string> lines;
  host::VirtualHostOptions o;
  o.answer = sc.answer;
  o.consoleToStdout = false;
  o.recordAudio = true;
  if (sc.escapeAt200) o.windowKeys.push_back(testing_support::WindowKey(200.0, 27, 1));
  o.until = 400ull * host::kNsPerSecond;  // a safety net: the show ends long before
  o.wantFrame = [every](uint64_t n) { return n % every == 0; };
  o.onFrame = [&lines](uint64_t n, const host::IndexedFrame& f) {
    uint64_t h = Fnv(f.pixels, sizeof f.pixels);
    h = Fnv(f.dac, sizeof f.dac, h);
    lines.push_back("frame " + std::to_string(n) + " " + (f.text ? std::string("text") : Hex(h)));
  };
  host::VirtualHost vh(o);
  const host::ScopedHost hostScope(vh);
  const int code = RunProgram();
  for (const auto& [part, at] : vh.PartMarks()) {
    std::string name = part;
    for (char& c : name) c = c == ' ' ? '_' : c;
    lines.push_back("part " + name + " " + std::to_string(host::FrameAt(at)));
  }
  const std::string& console = vh.Console();
  lines.push_back("console " + Hex(Fnv(reinterpret_cast<const uint8_t*>(console.data()), console.size())));
  if (vh.RendersMusic()) {
    const std::vector<int16_t>& audio = vh.Soundtrack();
    lines.push_back("audio " + std::to_string(audio.size()) + " " +
                    Hex(Fnv(reinterpret_cast<const uint8_t*>(audio.data()), audio.size() * 2)));
  }
  lines.push_back("exit " + std::to_string(code));
  bool same = true;
  for (auto& [n, bytes] : before)
    same = same && (sc.removeFile && n == sc.removeFile ? true : ReadFile(n) == bytes);
  lines.push_back(same ? "modules unchanged" : "modules CHANGED");
  return lines;
}

// The runs pinned in tests/golden/<name>.txt.
inline const std::vector<Scenario>& Scenarios() {
  static const std::vector<Scenario> all = {
      {"music_on", "y", true, nullptr},
      {"music_off", "n", true, nullptr},
      {"missing_module", "y", true, "preview2.sfx"},
  };
  return all;
}

}  // namespace golden

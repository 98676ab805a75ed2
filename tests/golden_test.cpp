// The whole show pinned down: runs the program on the virtual host and
// compares what it produced (a hash of every 10th frame, the frames where each
// part begins, the console, the soundtrack, the exit code, the module files)
// with the committed expectations in tests/golden/. A change to the show's
// output must be made on purpose: scripts/update_golden.sh writes new
// expectations and prints which frames of which part changed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "driver/demo.h"
#include "host/virtual/virtual_host.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::TempDir;

constexpr uint64_t kEvery = 10;

uint64_t Fnv(const uint8_t* p, size_t n, uint64_t h = 1469598103934665603ull) {
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

std::string Hex(uint64_t v) {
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

// One run, written as lines: "frame N HASH", "part NAME N", "console HASH",
// "audio SAMPLES HASH", "exit CODE", "modules unchanged".
std::vector<std::string> RunScenario(const Scenario& sc) {
  TempDir dir;
  for (const auto& e : fs::directory_iterator(PREVIEW_DATA_DIR)) fs::copy_file(e.path(), e.path().filename());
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
  o.wantFrame = [](uint64_t n) { return n % kEvery == 0; };
  o.onFrame = [&lines](uint64_t n, const host::IndexedFrame& f) {
    uint64_t h = Fnv(f.pixels, sizeof f.pixels);
    h = Fnv(f.dac, sizeof f.dac, h);
    lines.push_back("frame " + std::to_string(n) + " " + (f.text ? std::string("text") : Hex(h)));
  };
  host::VirtualHost vh(o);
  host::SetHost(&vh);
  const int code = RunProgram();
  for (const auto& [part, at] : vh.PartMarks()) {
    std::string name = part;
    for (char& c : name) c = c == ' ' ? '_' : c;
    lines.push_back("part " + name + " " + std::to_string(host::FrameAt(at)));
  }
  const std::string& console = vh.Console();
  lines.push_back("console " + Hex(Fnv(reinterpret_cast<const uint8_t*>(console.data()), console.size())));
  const std::vector<int16_t>& audio = vh.Soundtrack();
  lines.push_back("audio " + std::to_string(audio.size()) + " " +
                  Hex(Fnv(reinterpret_cast<const uint8_t*>(audio.data()), audio.size() * 2)));
  lines.push_back("exit " + std::to_string(code));
  bool same = true;
  for (auto& [n, bytes] : before)
    same = same && (sc.removeFile && n == sc.removeFile ? true : ReadFile(n) == bytes);
  lines.push_back(same ? "modules unchanged" : "modules CHANGED");
  return lines;
}

std::vector<std::string> ReadLines(const fs::path& p) {
  std::ifstream f(p);
  std::vector<std::string> v;
  for (std::string l; std::getline(f, l);) v.push_back(l);
  return v;
}

// Which part of the show a frame belongs to, from the run's own part lines.
std::string PartOf(const std::vector<std::string>& lines, uint64_t frame) {
  std::string part = "start-up";
  for (const std::string& l : lines) {
    std::istringstream in(l);
    std::string kind, name;
    uint64_t at = 0;
    if (in >> kind >> name >> at && kind == "part" && at <= frame) part = name;
  }
  return part;
}

void Compare(const Scenario& sc) {
  const std::vector<std::string> got = RunScenario(sc);
  const fs::path file = fs::path(PREVIEW_SOURCE_DIR) / "tests/golden" / (std::string(sc.name) + ".txt");
  if (std::getenv("PREVIEW_GOLDEN_UPDATE")) {
    std::ofstream f(file);
    for (const std::string& l : got) f << l << "\n";
    GTEST_SKIP() << "wrote " << file;
  }
  const std::vector<std::string> want = ReadLines(file);
  ASSERT_FALSE(want.empty()) << "no expectations in " << file << " (run scripts/update_golden.sh)";
  // Say which frames of which part changed, not just that something did.
  std::map<std::string, std::pair<int, std::string>> changedByPart;
  int otherChanges = 0;
  const size_t n = std::max(got.size(), want.size());
  for (size_t i = 0; i < n; ++i) {
    const std::string g = i < got.size() ? got[i] : "(missing)";
    const std::string w = i < want.size() ? want[i] : "(missing)";
    if (g == w) continue;
    uint64_t frame = 0;
    if (std::sscanf(w.c_str(), "frame %llu", reinterpret_cast<unsigned long long*>(&frame)) == 1 ||
        std::sscanf(g.c_str(), "frame %llu", reinterpret_cast<unsigned long long*>(&frame)) == 1) {
      auto& entry = changedByPart[PartOf(want, frame)];
      if (entry.first++ == 0) entry.second = std::to_string(frame);
    } else {
      ++otherChanges;
      ADD_FAILURE() << sc.name << ": expected \"" << w << "\", got \"" << g << "\"";
    }
  }
  for (const auto& [part, entry] : changedByPart) {
    ADD_FAILURE() << sc.name << ": " << entry.first << " sampled frames of " << part
                  << " changed, first at frame " << entry.second;
  }
  EXPECT_EQ(otherChanges, 0);
}

TEST(GoldenRun, MusicOnEscapeAt200Seconds) {
  Compare({"music_on", "y", true, nullptr});
}

TEST(GoldenRun, MusicOffEscapeAt200Seconds) {
  Compare({"music_off", "n", true, nullptr});
}

TEST(GoldenRun, MissingModuleFileIsFatal) {
  Compare({"missing_module", "y", true, "preview2.sfx"});
}

}  // namespace

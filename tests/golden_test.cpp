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

#include "golden_scenario.h"

namespace {

namespace fs = std::filesystem;
using golden::Scenario;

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
  const std::vector<std::string> got = golden::RunScenario(sc, PREVIEW_DATA_DIR);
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
  Compare(golden::Scenarios()[0]);
}

TEST(GoldenRun, MusicOffEscapeAt200Seconds) {
  Compare(golden::Scenarios()[1]);
}

TEST(GoldenRun, MissingModuleFileIsFatal) {
  Compare(golden::Scenarios()[2]);
}

}  // namespace

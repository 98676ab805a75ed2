// Shared helpers for tests that run the program on the virtual host.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/virtual/virtual_host.h"

namespace testing_support {

// A temporary folder that the test works in; removed afterwards.
class TempDir {
 public:
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  TempDir() {
    char tmpl[] = "/tmp/preview-test-XXXXXX";
    path_ = ::mkdtemp(tmpl);
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
  }
  ~TempDir() {
    std::filesystem::current_path(old_);
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::filesystem::path old_;
};

inline void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::ofstream f(name, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<uint8_t> ReadFile(const std::string& name) {
  std::ifstream f(name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

inline std::string ReadText(const std::string& name) {
  const std::vector<uint8_t> b = ReadFile(name);
  return std::string(b.begin(), b.end());
}

// What a shell command did: its exit code (-1 when it did not exit) and its output.
struct RunResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Runs a command line in the current folder, its output caught in stdout.txt and stderr.txt.
inline RunResult RunCommand(const std::string& command) {
  const std::string cmd = command + " >stdout.txt 2>stderr.txt";
  const int status = std::system(cmd.c_str());
  RunResult r;
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = ReadText("stdout.txt");
  r.err = ReadText("stderr.txt");
  return r;
}

// Four data files of the right sizes, all zero.
inline void WriteBlankDataSet() {
  WriteFile("preview.gfx", std::vector<uint8_t>(120619, 0));
  WriteFile("preview1.sfx", std::vector<uint8_t>(88713, 0));
  WriteFile("preview2.sfx", std::vector<uint8_t>(163985, 0));
  WriteFile("preview3.sfx", std::vector<uint8_t>(89105, 0));
}

// A run with no console echo and no terminal keys, only these window keys.
inline host::VirtualHostOptions QuietOptions(std::vector<host::TimedKey> keys = {}) {
  host::VirtualHostOptions o;
  o.consoleToStdout = false;
  o.answer = "";
  o.windowKeys = std::move(keys);
  return o;
}

inline host::TimedKey WindowKey(double seconds, uint8_t character, uint8_t scan) {
  host::TimedKey k;
  k.at = static_cast<uint64_t>(seconds * 1e9);
  k.key.character = character;
  k.key.scan = scan;
  return k;
}

}  // namespace testing_support

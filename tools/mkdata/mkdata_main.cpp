// preview-mkdata OUTDIR: writes preview.gfx and preview1..3.sfx into OUTDIR.
#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "dataset.h"
#include "host/command_line.h"
#include "host/exit_codes.h"
#include "host/output_path.h"
#include "preview_version.h"
#include "resources/layout.h"

namespace {

constexpr int kUsageError = host::exit_code::kUsage;
constexpr int kCannotWrite = host::exit_code::kCannotWrite;

volatile std::sig_atomic_t gStopSignal = 0;
void NoteStop(int sig) {
  if (gStopSignal == 0) gStopSignal = sig;
}
int StopSignal() {
  return gStopSignal;
}

// The four files change together or not at all: each is written to a
// temporary in the folder and synced, and only when all four are complete
// are they renamed over the old set (a device or a pipe among them is
// written in place, as it comes). A stop signal waits for the whole new set,
// so a Ctrl+C leaves the new set or the old one, never a mixture; but a wait
// on a reader (a pipe nobody reads) ends at the stop, and the old set stays.
// A failure names the file and the reason and leaves the old set as it was.
int WriteDataSet(const std::string& dir, const mkdata::DataSet& set) {
  const char* names[4] = {layout::kGfxName, layout::kModule1Name, layout::kModule2Name, layout::kModule3Name};
  const std::vector<uint8_t>* contents[4] = {&set.gfx, &set.modules[0], &set.modules[1], &set.modules[2]};
  struct sigaction sa {};
  sa.sa_handler = NoteStop;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no restart: a blocked write returns and sees the stop
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
  host::SetOutputStop(&StopSignal);
  host::OutputFile files[4];
  std::string error;
  bool ok = true;
  for (int i = 0; i < 4 && ok; ++i) {
    ok = files[i].Open(dir + "/" + names[i], error) &&
         files[i].Write(contents[i]->data(), contents[i]->size(), error) && files[i].Close(true, error);
  }
  sigset_t stops, old;
  sigemptyset(&stops);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stops, sig);
  sigprocmask(SIG_BLOCK, &stops, &old);
  for (int i = 0; i < 4 && ok; ++i) ok = files[i].Rename(true, error);
  for (host::OutputFile& f : files) f.Abort();
  sigprocmask(SIG_SETMASK, &old, nullptr);
  if (StopSignal() != 0) return 128 + StopSignal();
  if (!ok) {
    std::fprintf(stderr, "preview-mkdata: cannot write %s\n", error.c_str());
    return kCannotWrite;
  }
  return 0;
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
        "%s\n\nWrites the data set of preview into OUTDIR (made if missing): %s and\n"
        "%s, %s, %s.\n\n  -h, --help  this text\n  --version   the version\n",
        kUsage, layout::kGfxName, layout::kModule1Name, layout::kModule2Name, layout::kModule3Name);
    return 0;
  } else if (version) {
    std::printf("preview-mkdata %s\n", PREVIEW_VERSION);
    return 0;
  } else if (rest.size() != 1) {
    error = rest.empty() ? "no OUTDIR given" : "unexpected argument " + rest[1];
  } else if (rest.front().empty()) {
    error = "OUTDIR is empty";
  } else if (struct stat st; ::stat(rest.front().c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
    error = "OUTDIR " + rest.front() + " is not a folder";
  }
  if (!error.empty()) {
    std::fprintf(stderr, "preview-mkdata: %s\n%s\n", error.c_str(), kUsage);
    return kUsageError;
  }
  // A folder not there yet is made, with the folders above it.
  std::error_code ec;
  std::filesystem::create_directories(rest.front(), ec);
  if (ec) {
    std::fprintf(stderr, "preview-mkdata: cannot make %s: %s\n", rest.front().c_str(), ec.message().c_str());
    return kCannotWrite;
  }
  mkdata::DataSet set;
  try {
    set = mkdata::BuildDataSet();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "preview-mkdata: %s\n", e.what());
    return 1;
  }
  return WriteDataSet(rest.front(), set);
}

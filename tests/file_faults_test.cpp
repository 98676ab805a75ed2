// Every kind of file operation of a whole run with music fails in turn: the
// operating system answers one open, read, write, seek or close with an error
// (or a read or write with nothing done). Each must end in its own run-time
// error report and exit code, with the machine put back, and leave the module
// files blank: where the failing step lies between a header's restore and its
// blanking, the error path blanks the header once more before the report.
//
// The program's own file calls are caught by defining open, read, write, lseek
// and close in this executable; calls on other files pass straight through.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "driver/end_screen.h"
#include "fault_support.h"

namespace {

enum class Op { Open, Read, Write, Seek, Close };
const char* const kOpNames[] = {"open", "read", "write", "seek", "close"};

struct Step {
  Op op;
  std::string file;
};

// Which operation fails, and how; the log of what the program did.
struct Injection {
  bool recording = false;
  long failAt = -1;          // index of the operation to fail
  bool nothingDone = false;  // a read or write that moves no byte instead of an error
  long partial = 0;  // the failing write moves this many bytes, and the next on its file finds the disk full
  int fullFd = -1;
  long count = 0;
  std::vector<Step> log;
  std::string fdFile[1024];
} gInjection;

bool Tracked(int fd) {
  return fd >= 0 && fd < 1024 && !gInjection.fdFile[fd].empty();
}

// True when this operation is the one to fail.
bool Next(Op op, const std::string& file) {
  const long n = gInjection.count++;
  if (gInjection.recording) gInjection.log.push_back(Step{op, file});
  return n == gInjection.failAt;
}

bool ProgramFile(const char* path, int flags) {
  const char* base = std::strrchr(path, '/');
  base = base ? base + 1 : path;
  // The program opens its data files read-write and nothing else that way;
  // the tests' own reads and writes open them otherwise.
  return (flags & O_ACCMODE) == O_RDWR && std::strncmp(base, "preview", 7) == 0;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list ap;
    va_start(ap, flags);
    mode = static_cast<mode_t>(va_arg(ap, unsigned));
    va_end(ap);
  }
  const bool ours = ProgramFile(path, flags);
  if (ours && Next(Op::Open, path)) {
    errno = EIO;
    return -1;
  }
  const int fd = static_cast<int>(::syscall(SYS_openat, AT_FDCWD, path, flags, mode));
  if (ours && fd >= 0 && fd < 1024) gInjection.fdFile[fd] = path;
  return fd;
}

ssize_t read(int fd, void* buffer, size_t count) {
  if (Tracked(fd) && Next(Op::Read, gInjection.fdFile[fd])) {
    if (gInjection.nothingDone) return 0;
    errno = EIO;
    return -1;
  }
  return static_cast<ssize_t>(::syscall(SYS_read, fd, buffer, count));
}

ssize_t write(int fd, const void* buffer, size_t count) {
  if (Tracked(fd) && fd == gInjection.fullFd) {
    gInjection.fullFd = -1;
    errno = ENOSPC;
    return -1;
  }
  if (Tracked(fd) && Next(Op::Write, gInjection.fdFile[fd])) {
    if (gInjection.partial > 0) {
      gInjection.fullFd = fd;
      return static_cast<ssize_t>(
          ::syscall(SYS_write, fd, buffer, std::min(count, static_cast<size_t>(gInjection.partial))));
    }
    if (gInjection.nothingDone) return 0;
    errno = EIO;
    return -1;
  }
  return static_cast<ssize_t>(::syscall(SYS_write, fd, buffer, count));
}

off_t lseek(int fd, off_t offset, int whence) {
  if (Tracked(fd) && Next(Op::Seek, gInjection.fdFile[fd])) {
    errno = EIO;
    return -1;
  }
  return static_cast<off_t>(::syscall(SYS_lseek, fd, offset, whence));
}

int close(int fd) {
  bool fail = false;
  if (Tracked(fd)) {
    fail = Next(Op::Close, gInjection.fdFile[fd]);
    gInjection.fdFile[fd].clear();
  }
  // The descriptor goes even when the close reports an error, as on Linux.
  const int rc = static_cast<int>(::syscall(SYS_close, fd));
  if (fail) {
    errno = EIO;
    return -1;
  }
  return rc;
}

}  // extern "C"

namespace {

using namespace faults;
using testing_support::TempDir;

const std::string kQuestion = "DO YOU WANNA HEAR SB-MUSIC (Y/N) ?";

faults::ShowRun WholeRun() {
  faults::ShowRun run;
  run.escapeAt = {140.0};  // in the burning credits, after all three modules
  return run;
}

RunOutcome RunWithInjection(long failAt, bool nothingDone, bool recording) {
  gInjection.recording = recording;
  gInjection.failAt = failAt;
  gInjection.nothingDone = nothingDone;
  gInjection.count = 0;
  RunOutcome r = RunShow(WholeRun());
  gInjection.failAt = -1;
  gInjection.recording = false;
  return r;
}

// The operations worth failing: the first and last of every run of like
// operations on one file (a long read of the point data fills its buffer
// several times over).
std::vector<long> InjectionPoints(const std::vector<Step>& log) {
  std::vector<long> points;
  for (size_t i = 0; i < log.size(); ++i) {
    const bool first = i == 0 || log[i - 1].op != log[i].op || log[i - 1].file != log[i].file;
    const bool last = i + 1 == log.size() || log[i + 1].op != log[i].op || log[i + 1].file != log[i].file;
    if (first || last) points.push_back(static_cast<long>(i));
  }
  return points;
}

int ExpectedCode(Op op, bool nothingDone) {
  switch (op) {
    case Op::Open:
      return 5;
    case Op::Read:
      return nothingDone ? 100 : 30;
    case Op::Write:
      return nothingDone ? 101 : 29;
    case Op::Seek:
      return 30;
    case Op::Close:
      return 29;
  }
  return -1;
}

TEST(FileFaults, EveryKindOfFileOperationFailingEndsInItsReportAndKeepsTheModulesSafe) {
  TempDir dir;
  WriteFixtureDataSet();
  const RunOutcome clean = RunWithInjection(-1, false, true);
  ASSERT_EQ(clean.exitCode, 0);
  const std::vector<Step> log = gInjection.log;
  // The recording saw the program's files: reads of the data file and a
  // write of every module.
  const auto did = [&log](Op op, const std::string& file) {
    return std::any_of(log.begin(), log.end(), [&](const Step& s) { return s.op == op && s.file == file; });
  };
  ASSERT_TRUE(did(Op::Read, "preview.gfx"));
  for (int m = 1; m <= 3; ++m) ASSERT_TRUE(did(Op::Write, ModuleName(m))) << ModuleName(m);
  int runs = 0;
  for (long at : InjectionPoints(log)) {
    const Step& step = log[static_cast<size_t>(at)];
    const bool canDoNothing = step.op == Op::Read || step.op == Op::Write;
    for (bool nothingDone : {false, true}) {
      if (nothingDone && !canDoNothing) continue;
      SCOPED_TRACE(std::string(kOpNames[static_cast<int>(step.op)]) + " of " + step.file + " (operation " +
                   std::to_string(at) + (nothingDone ? ", nothing done)" : ", error)"));
      WriteFixtureDataSet();
      const RunOutcome r = RunWithInjection(at, nothingDone, false);
      ++runs;
      const int code = ExpectedCode(step.op, nothingDone);
      EXPECT_EQ(r.exitCode, code);
      char number[8];
      std::snprintf(number, sizeof number, "%03d", code);
      const std::string report = std::string("Runtime error ") + number + " at " +
                                 kOpNames[static_cast<int>(step.op)] + " of " + step.file;
      const size_t where = r.console.find(report);
      ASSERT_NE(where, std::string::npos) << r.console;
      EXPECT_EQ(r.console.compare(r.console.size() - 3, 3, ".\r\n"), 0) << r.console;
      EXPECT_EQ(r.console.find("Write to us"), std::string::npos) << "no end screen after a failure";
      EXPECT_TRUE(r.textMode);
      for (int m = 1; m <= 3; ++m) EXPECT_EQ(ReadFile(ModuleName(m)), BlankModule(m)) << ModuleName(m);
    }
  }
  EXPECT_GT(runs, 60);
}

// A disk that fills up part way through a header's restore: 500 bytes of the
// header go out, then the write fails. The report comes after one more
// blanking, so the file is left blank, not holding half a header.
TEST(FileFaults, HeaderWriteThatFailsPartWayIsBlankedBeforeTheReport) {
  TempDir dir;
  WriteFixtureDataSet();
  RunWithInjection(-1, false, true);
  const std::vector<Step> log = gInjection.log;
  for (int m = 1; m <= 3; ++m) {
    SCOPED_TRACE(ModuleName(m));
    long restore = -1;
    for (size_t i = 0; i < log.size() && restore < 0; ++i) {
      if (log[i].op == Op::Write && log[i].file == ModuleName(m)) restore = static_cast<long>(i);
    }
    ASSERT_GE(restore, 0);
    WriteFixtureDataSet();
    gInjection.partial = 500;
    const RunOutcome r = RunWithInjection(restore, false, false);
    gInjection.partial = 0;
    gInjection.fullFd = -1;
    EXPECT_EQ(r.exitCode, 29);
    EXPECT_NE(r.console.find(std::string("Runtime error 029 at write of ") + ModuleName(m)),
              std::string::npos)
        << r.console;
    EXPECT_TRUE(r.textMode);
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(ReadFile(ModuleName(k)), BlankModule(k)) << ModuleName(k);
  }
}

}  // namespace

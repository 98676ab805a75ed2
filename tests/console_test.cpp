/*
 * Tests how the console turns code page 437 bytes into UTF-8 and how it writes the result to
 * standard output. The conversion is checked on chosen glyphs, on single bytes across the range
 * and on line ends; the writing is checked by pointing the process's real stdout at a file or a
 * device for a while. That redirection flushes and restores stdout when its scope ends, so a file
 * must be read back after that.
 */
#include "host/console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "test_support.h"

namespace {

using host::console::Cp437ToUtf8;

TEST(Console, Cp437CharactersBecomeTheirGlyphs) {
  struct Case {
    unsigned char c;
    const char* utf8;
  };
  const Case cases[] = {
      {0x00, " "},      {0x01, "\u263A"}, {0x1B, "\u2190"}, {0x1F, "\u25BC"}, {'A', "A"},
      {0x7E, "~"},      {0x7F, "\u2302"}, {0x80, "\u00C7"}, {0x9E, "\u20A7"}, {0xA8, "\u00BF"},
      {0xB0, "\u2591"}, {0xB3, "\u2502"}, {0xBA, "\u2551"}, {0xC4, "\u2500"}, {0xC9, "\u2554"},
      {0xCD, "\u2550"}, {0xCE, "\u256C"}, {0xDB, "\u2588"}, {0xDC, "\u2584"}, {0xDF, "\u2580"},
      {0xE1, "\u00DF"}, {0xE3, "\u03C0"}, {0xF9, "\u2219"}, {0xFE, "\u25A0"}, {0xFF, "\u00A0"},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(Cp437ToUtf8(std::string(1, static_cast<char>(k.c))), k.utf8) << int{k.c};
  }
}

TEST(Console, EveryByteGivesOneWellFormedCharacter) {
  for (int c = 0; c < 256; ++c) {
    // A lone carriage return comes back as itself, but passesThrough below counts only 7 to 10
    // among the controls; the next test covers it.
    if (c == 13) continue;
    const std::string u = Cp437ToUtf8(std::string(1, static_cast<char>(c)));
    ASSERT_GE(u.size(), 1u) << c;
    const auto lead = static_cast<unsigned char>(u[0]);
    // The lead byte tells the length: 0xB0 becomes U+2591, which starts with 0xE2 and so must be 3
    // bytes long.
    const size_t len = lead < 0x80 ? 1 : lead >= 0xE0 ? 3 : 2;
    EXPECT_EQ(u.size(), len) << c;
    const bool passesThrough = (c >= 32 && c < 0x7F) || (c >= 7 && c <= 10);
    // Checked both ways: these bytes stay as they are, and no other tested byte maps to itself.
    EXPECT_EQ(passesThrough, len == 1 && lead == c) << c;
  }
}

TEST(Console, LineEndsAndConsoleControls) {
  EXPECT_EQ(Cp437ToUtf8("ONE\r\nTWO\r\n"), "ONE\nTWO\n");
  EXPECT_EQ(Cp437ToUtf8("A\rB"), "A\rB");  // a lone CR returns the cursor
  EXPECT_EQ(Cp437ToUtf8("A\nB"), "A\nB");
  // Only the carriage return directly before the line feed is dropped.
  EXPECT_EQ(Cp437ToUtf8("\r\r\n"), "\r\n");
  EXPECT_EQ(Cp437ToUtf8("\a\b\t"), "\a\b\t");
  EXPECT_EQ(Cp437ToUtf8("\r"), "\r");
  // The explicit length keeps the zero byte, which would otherwise end the string at once.
  EXPECT_EQ(Cp437ToUtf8(std::string_view("\0x", 2)), " x");
  EXPECT_EQ(Cp437ToUtf8("\xC9\xCD\xBB"), "\u2554\u2550\u2557");
}

// Points stdout at a file for the life of the object.
class StdoutTo {
 public:
  StdoutTo(const StdoutTo&) = delete;
  StdoutTo& operator=(const StdoutTo&) = delete;
  // device: path is one, opened as it is and never created.
  explicit StdoutTo(const char* path, bool device = false) {
    // Text already buffered belongs to the old stdout and must leave before the descriptor
    // changes.
    std::fflush(stdout);
    saved_ = ::dup(STDOUT_FILENO);
    const int fd = device ? ::open(path, O_WRONLY) : ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(fd, STDOUT_FILENO);
    ::close(fd);
  }
  ~StdoutTo() {
    // Sends what is still buffered to the file while the descriptor points there.
    std::fflush(stdout);
    // A failed write leaves the stream's error flag set, and later tests share this stdout.
    std::clearerr(stdout);
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
  }

 private:
  int saved_;
};

TEST(Console, WriteSendsUtf8AndClearStaysOutOfFiles) {
  testing_support::TempDir dir;
  {
    StdoutTo out("out.txt");
    EXPECT_EQ(host::console::Write("\xDB\xDB OK\r\n"), 0);
    host::console::Clear();  // not a terminal: no escape sequences in the file
    EXPECT_EQ(host::console::Write(""), 0);
  }
  const std::vector<uint8_t> bytes = testing_support::ReadFile("out.txt");
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "\u2588\u2588 OK\n");
}

TEST(Console, WriteFailureIsDosError29) {
  // A full device of the test's own, never the system's.
  testing_support::TempDir dir;
  if (::mknod("full", S_IFCHR | 0666, ::makedev(1, 7)) != 0) GTEST_SKIP() << "cannot make a device node";
  StdoutTo out("full", true);
  // A full device fails when bytes really reach it, so Write cannot leave them in a buffer and
  // report success.
  EXPECT_EQ(host::console::Write("DISK FULL\r\n"), 29);
}

}  // namespace

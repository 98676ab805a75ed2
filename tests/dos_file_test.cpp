#include "host/dos_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "test_support.h"

namespace {

using testing_support::TempDir;
using testing_support::WriteFile;

TEST(DosFile, FindReportsTheDosCodes) {
  TempDir dir;
  WriteFile("a.dat", {1, 2, 3});
  std::filesystem::create_directory("sub");
  EXPECT_EQ(host::dos::FindFile("a.dat"), 0);
  EXPECT_EQ(host::dos::FindFile("b.dat"), 18);
  EXPECT_EQ(host::dos::FindFile("sub"), 18);  // a directory is not a plain file
  EXPECT_EQ(host::dos::FindFile("nowhere/a.dat"), 3);
  // a.dat is a file, so a path through it fails as a missing directory (3), not as a missing file
  // (18).
  EXPECT_EQ(host::dos::FindFile("a.dat/x"), 3);
}

TEST(DosFile, OpenNeverCreatesAndRefusesReadOnly) {
  TempDir dir;
  WriteFile("a.dat", {1, 2, 3});
  WriteFile("ro.dat", {1});
  ::chmod("ro.dat", 0444);
  std::filesystem::create_directory("sub");
  host::dos::File f;
  EXPECT_EQ(f.Open("missing.dat"), 2);
  EXPECT_FALSE(std::filesystem::exists("missing.dat"));
  EXPECT_EQ(f.Open("nowhere/a.dat"), 3);
  EXPECT_EQ(f.Open("ro.dat"), 5);
  EXPECT_EQ(f.Open("sub"), 5);
  ASSERT_EQ(f.Open("a.dat"), 0);
  int64_t size = 0;
  EXPECT_EQ(f.Size(size), 0);
  EXPECT_EQ(size, 3);
}

TEST(DosFile, ReadWriteSeekKeepTheRest) {
  TempDir dir;
  WriteFile("a.dat", {1, 2, 3, 4, 5});
  host::dos::File f;
  ASSERT_EQ(f.Open("a.dat"), 0);
  const uint8_t two[2] = {9, 9};
  size_t n = 0;
  ASSERT_EQ(f.Seek(1), 0);
  // Replaces bytes 1 and 2 in place; the bytes after them must survive.
  ASSERT_EQ(f.Write(two, 2, n), 0);
  EXPECT_EQ(n, 2u);
  uint8_t buf[8];
  ASSERT_EQ(f.Seek(3), 0);
  ASSERT_EQ(f.Read(buf, 8, n), 0);
  EXPECT_EQ(n, 2u);  // a short read is the caller's to report
  EXPECT_EQ(f.Close(), 0);
  // The handle is already gone, hence invalid handle (6).
  EXPECT_EQ(f.Close(), 6);
  EXPECT_EQ(testing_support::ReadFile("a.dat"), (std::vector<uint8_t>{1, 9, 9, 4, 5}));
}

// Bytes 0, 1, 2 ... wrapping at 251, so an offset shows in every byte read.
std::vector<uint8_t> Pattern(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i % 251);
  return v;
}

uint8_t At(size_t offset) {
  return static_cast<uint8_t>(offset % 251);
}

// The demo's own way of reading: small records from a seek to the end of
// the file, across what any buffer would hold, and a short read at the end
// that hands over the bytes there were.
TEST(DosFile, RecordReadsSeeEveryByteInOrderToAShortEnd) {
  TempDir dir;
  constexpr size_t kSize = 70001;
  WriteFile("a.dat", Pattern(kSize));
  for (size_t record : {1u, 2u, 3u, 1083u, 40000u}) {
    SCOPED_TRACE(record);
    host::dos::File f;
    ASSERT_EQ(f.Open("a.dat"), 0);
    ASSERT_EQ(f.Seek(5), 0);
    size_t offset = 5;
    std::vector<uint8_t> buf(record);
    size_t got = 0;
    while (true) {
      ASSERT_EQ(f.Read(buf.data(), record, got), 0);
      for (size_t i = 0; i < got; ++i) ASSERT_EQ(buf[i], At(offset + i)) << "at byte " << offset + i;
      offset += got;
      if (got < record) break;
    }
    EXPECT_EQ(offset, kSize);
    EXPECT_EQ(got, (kSize - 5) % record);
    ASSERT_EQ(f.Read(buf.data(), record, got), 0);  // at the end: nothing, and no error
    EXPECT_EQ(got, 0u);
    // A seek back reads the file again, not what was handed out last.
    ASSERT_EQ(f.Seek(1), 0);
    ASSERT_EQ(f.Read(buf.data(), 1, got), 0);
    EXPECT_EQ(buf[0], At(1));
  }
}

// Reads and writes through one handle or two act where the demo is and see
// each other at once, whatever was read ahead.
TEST(DosFile, ReadsSeeWritesThroughTheSameHandleAndAnother) {
  TempDir dir;
  constexpr size_t kSize = 50000;
  const uint8_t two[2] = {0xEE, 0xEF};
  uint8_t b[4] = {};
  size_t n = 0;
  std::vector<uint8_t> expected = Pattern(kSize);

  WriteFile("a.dat", Pattern(kSize));
  {
    host::dos::File f;
    ASSERT_EQ(f.Open("a.dat"), 0);
    ASSERT_EQ(f.Read(b, 3, n), 0);  // read, then write right after what was read
    ASSERT_EQ(f.Write(two, 2, n), 0);
    ASSERT_EQ(f.Read(b, 2, n), 0);
    EXPECT_EQ(b[0], At(5));
    EXPECT_EQ(b[1], At(6));
    ASSERT_EQ(f.Seek(2), 0);  // and back over the write
    ASSERT_EQ(f.Read(b, 4, n), 0);
    EXPECT_EQ(b[0], At(2));
    EXPECT_EQ(b[1], 0xEE);
    EXPECT_EQ(b[2], 0xEF);
    EXPECT_EQ(b[3], At(5));
    ASSERT_EQ(f.Close(), 0);
  }
  expected[3] = 0xEE;
  expected[4] = 0xEF;
  EXPECT_EQ(testing_support::ReadFile("a.dat"), expected);

  {
    host::dos::File reader;
    host::dos::File writer;
    ASSERT_EQ(reader.Open("a.dat"), 0);
    ASSERT_EQ(writer.Open("a.dat"), 0);
    ASSERT_EQ(reader.Read(b, 1, n), 0);
    ASSERT_EQ(writer.Seek(1), 0);
    ASSERT_EQ(writer.Write(two, 2, n), 0);
    ASSERT_EQ(reader.Read(b, 3, n), 0);
    EXPECT_EQ(b[0], 0xEE);
    EXPECT_EQ(b[1], 0xEF);
    EXPECT_EQ(b[2], 0xEE);  // the first handle's own write above
    int64_t size = 0;
    ASSERT_EQ(writer.Seek(kSize), 0);  // a write at the end grows the file
    ASSERT_EQ(writer.Write(two, 2, n), 0);
    ASSERT_EQ(reader.Size(size), 0);
    EXPECT_EQ(size, static_cast<int64_t>(kSize + 2));
    ASSERT_EQ(reader.Seek(kSize - 1), 0);
    ASSERT_EQ(reader.Read(b, 4, n), 0);
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(b[1], 0xEE);
  }
}

// Each open reads the file as it is then: one cut short or replaced since
// the last open gives the short read of its new length, and a closed handle
// answers 6.
TEST(DosFile, EachOpenSeesTheFileAsItIsNow) {
  TempDir dir;
  WriteFile("a.dat", Pattern(30000));
  host::dos::File f;
  uint8_t b[2] = {};
  size_t n = 0;
  ASSERT_EQ(f.Open("a.dat"), 0);
  ASSERT_EQ(f.Read(b, 2, n), 0);
  ASSERT_EQ(f.Close(), 0);
  EXPECT_EQ(f.Read(b, 2, n), 6);
  WriteFile("a.dat", Pattern(3));
  ASSERT_EQ(f.Open("a.dat"), 0);
  ASSERT_EQ(f.Seek(2), 0);
  ASSERT_EQ(f.Read(b, 2, n), 0);
  EXPECT_EQ(n, 1u);
  EXPECT_EQ(b[0], At(2));
  // Cut short behind an open handle before its first read.
  ASSERT_EQ(f.Seek(0), 0);
  ASSERT_EQ(::truncate("a.dat", 1), 0);
  ASSERT_EQ(f.Read(b, 2, n), 0);
  EXPECT_EQ(n, 1u);
}

}  // namespace

/*
 * Checks a file layer that answers with DOS error numbers, 0 meaning success, against real files
 * in a temporary directory. Sizes and byte counts come back through reference parameters, and one
 * File object can be opened again after a failed attempt.
 */
#include "host/dos_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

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

}  // namespace

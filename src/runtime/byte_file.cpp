/*
 * Puts run-time error handling around the host's file. The plain operations pass a nonzero code to
 * Fail, which does not return, while the Try forms hand the code to the caller. The byte position
 * is kept here just for the report of a short read or write.
 */
#include "runtime/byte_file.h"

#include "host/exit_codes.h"
#include "runtime/errors.h"

namespace {
using host::exit_code::kShortRead;
using host::exit_code::kShortWrite;
constexpr int kNotOpen = host::exit_code::kFileNotOpen;
}  // namespace

void ByteFile::Fail(int code, const char* operation) const {
  std::string place = std::string(operation) + " of " + (name_.empty() ? "a file" : name_);
  if (code == kShortRead || code == kShortWrite) place += " at byte " + std::to_string(position_);
  RunTimeError(code, place);
}

void ByteFile::Open(const std::string& name, int recordSize) {
  const int rc = TryOpen(name, recordSize);
  if (rc != 0) Fail(rc, "open");
}

int ByteFile::TryOpen(const std::string& name, int recordSize) {
  // Stored before the attempt, so that the report of a failed open can name the file.
  name_ = name;
  recordSize_ = recordSize;
  position_ = 0;
  return file_.Open(name);
}

void ByteFile::Seek(int64_t record) {
  if (!file_.IsOpen()) Fail(kNotOpen, "seek");
  const int rc = file_.Seek(record * recordSize_);
  if (rc != 0) Fail(rc, "seek");
  position_ = record * recordSize_;
}

void ByteFile::Read(void* buffer, size_t bytes) {
  if (!file_.IsOpen()) Fail(kNotOpen, "read");
  size_t got = 0;
  const int rc = file_.Read(buffer, bytes, got);
  if (rc != 0) Fail(rc, "read");
  // Counted before the length check: asking for 2 bytes at position 10 with one left reports byte
  // 11.
  position_ += static_cast<int64_t>(got);
  if (got != bytes) Fail(kShortRead, "read");
}

void ByteFile::Write(const void* buffer, size_t bytes) {
  const int rc = TryWrite(buffer, bytes);
  if (rc != 0) Fail(rc, "write");
}

int ByteFile::TryWrite(const void* buffer, size_t bytes) {
  if (!file_.IsOpen()) return kNotOpen;
  size_t put = 0;
  const int rc = file_.Write(buffer, bytes, put);
  position_ += static_cast<int64_t>(put);
  if (rc != 0) return rc;
  return put != bytes ? kShortWrite : 0;
}

int64_t ByteFile::Size() {
  if (!file_.IsOpen()) Fail(kNotOpen, "size");
  int64_t size = 0;
  const int rc = file_.Size(size);
  if (rc != 0) Fail(rc, "size");
  // A partial record at the end is dropped: 120619 bytes in 2-byte records give 60309.
  return size / recordSize_;
}

void ByteFile::Close() {
  const int rc = TryClose();
  if (rc != 0) Fail(rc, "close");
}

int ByteFile::TryClose() {
  if (!file_.IsOpen()) return kNotOpen;
  return file_.Close();
}

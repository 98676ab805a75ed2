// The demo's file variable: an existing file opened for reading and writing
// with a record size of 1 or 2 bytes. Every operation is checked at once; a
// failure ends the program with the run-time error report naming the
// operation and the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/dos_file.h"

class ByteFile {
 public:
  void Open(const std::string& name, int recordSize);
  void Seek(int64_t record);
  void Read(void* buffer, size_t bytes);
  void Write(const void* buffer, size_t bytes);
  int64_t Size();  // in records
  void Close();

  // Open, Write and Close that hand the error code back instead of ending the
  // program, for a caller that must put something right before the report.
  int TryOpen(const std::string& name, int recordSize);
  int TryWrite(const void* buffer, size_t bytes);
  int TryClose();
  // The run-time error report for a code one of them gave.
  [[noreturn]] void Fail(int code, const char* operation) const;

 private:
  host::dos::File file_;
  std::string name_;
  int recordSize_ = 1;
  int64_t position_ = 0;  // bytes
};

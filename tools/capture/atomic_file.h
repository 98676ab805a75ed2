// The capture tool's names for the shared output writing (host/output_path.h):
// a file appears under its name only once it is complete, a link is followed,
// and a device, a pipe or a socket is written in place.
#pragma once

#include <cstddef>
#include <string>

#include "host/output_path.h"

namespace capture {

using AtomicFile = host::OutputFile;
using host::ErrnoReason;
using host::IsStreamingOutput;

// Writes all of bytes into the output; false with "path: reason".
inline bool WriteBytes(AtomicFile& file, const void* bytes, size_t size, std::string& error) {
  return file.Write(bytes, size, error);
}

// Writes bytes as the whole of path.
inline bool WriteWholeFile(const std::string& path, const void* bytes, size_t size, bool sync,
                           std::string& error) {
  return host::WriteWholeOutput(path, bytes, size, sync, error);
}

// Whether path can take an output (see CanWriteOutput) and is not a folder.
// False with "path: reason".
inline bool CanWriteFile(const std::string& path, std::string& error) {
  return host::CanWriteOutput(path, error);
}
// Whether files can be made in a folder: false with "folder: reason".
inline bool CanWriteInto(const std::string& folder, std::string& error) {
  return host::CanMakeFilesIn(folder, error);
}

}  // namespace capture

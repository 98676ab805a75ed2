// Where a program's output goes, whatever the path the user named is. A file
// (or nothing yet) is written whole or not at all: a temporary made beside it,
// synced and renamed over it. A symbolic link is followed, so the file it
// points to is what is replaced and the link stays. A device, a pipe or a
// socket is never created or replaced: it is opened where it is and written
// in place as the output comes. Plain POSIX, for every program of the build.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace host {

enum class OutputKind {
  Absent,     // nothing there: made whole, then named
  Regular,    // a file: replaced whole by a rename
  Streaming,  // a device, a pipe or a socket: written in place, never replaced
  Folder,     // cannot be written
  Other,      // anything else a file system may hold: cannot be written
};

struct OutputTarget {
  OutputKind kind = OutputKind::Absent;
  std::string target;  // the path once every link is followed
};

// The folder a path names its file in ("." for a bare name, "/" at the top)
// and the name itself, by its last slash alone.
std::string FolderOf(const std::string& path);
std::string BaseOf(const std::string& path);

// What path names once its links are followed. False with "path: reason"
// when that cannot be found out (a loop of links, a folder on the way that is
// a file or cannot be entered).
bool ClassifyOutput(const std::string& path, OutputTarget& out, std::string& error);

// Whether an output to path is written in place as it comes: a device, a pipe
// or a socket (through any links). Such an output has no end to come back
// to, so a format that would go back to fill in sizes cannot be written there.
bool IsStreamingOutput(const std::string& path);

// What Open does with a symbolic link at the name itself: follow it (the
// user's own path, whose link is theirs to keep), or replace the link by the
// file (a folder the program owns, where a planted link must never be
// written through).
enum class LinkAtName { Follow, Replace };

class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile() { Abort(); }

  // Makes the temporary beside the file (its name keeps the file's ending, so
  // a program that picks a format by the ending can write it too), or opens
  // the device, pipe or socket. A pipe with no reader waits for one, as a
  // shell's redirection does. False with "path: reason".
  bool Open(const std::string& path, std::string& error, LinkAtName links = LinkAtName::Follow);

  // A temporary of the program's own in folder, for bytes that are never
  // renamed into place (only discarded): its name made from hint, so that
  // its ending is hint's. False with "folder/hint: reason".
  bool OpenScratch(const std::string& folder, const std::string& hint, std::string& error);

  const std::string& Path() const { return path_; }
  bool Streaming() const { return streaming_; }
  // Where the bytes go until Rename (for another program to write: the
  // folder as it was named when opened); empty when streaming.
  const std::string& TemporaryPath() const { return temp_; }
  int Descriptor() const { return fd_; }
  // The descriptor made blocking, for another program to write (which would
  // take a reader's pause for a failure otherwise); this program's writes
  // then wait as that program's do.
  int HandedDescriptor();
  // The output as a stdio stream (made on first use); null when not open.
  std::FILE* Stream();

  // All of bytes, at the current position; false with "path: reason".
  bool Write(const void* bytes, size_t size, std::string& error);

  // Close, then Rename: the output is complete under its name. False with
  // "path: reason"; a file's name then keeps what it held before.
  bool Commit(bool sync, std::string& error);
  // The same in two steps, for several files that must change together:
  // every Close first, then every Rename. A failed step drops the temporary.
  // sync waits until the bytes are on the disk (a pipe has no disk: ignored).
  bool Close(bool sync, std::string& error);
  bool Rename(bool sync, std::string& error);
  // Drops the temporary, leaving the name as it was; a stream is closed with
  // what it was given so far.
  void Abort();

 private:
  bool MakeTemporary(const std::string& folder, const std::string& base, const std::string& ending, int mode);
  void CloseFolder();

  std::string path_;      // as the user named it, for messages
  int folder_ = -1;       // the folder of the temporary and of the file it becomes
  std::string name_;      // the file's name in folder_: the end of the links
  std::string tempName_;  // the temporary's name in folder_
  std::string temp_;      // the temporary as a path
  int fd_ = -1;
  std::FILE* stream_ = nullptr;
  bool streaming_ = false;
};

// Lets a program's stop signals end the waits of its outputs: once stop
// returns non-zero, a write or an open that waits on a reader (a pipe, a
// socket) gives up within a fraction of a second with EINTR, in any thread.
// stop must be safe to call from any thread (a flag a signal handler sets).
void SetOutputStop(int (*stop)());
// Waits until fd (made O_NONBLOCK) takes bytes, or fails; false with EINTR
// when a stop came first.
bool WaitWritable(int fd);

// "path: reason" for the current errno.
std::string ErrnoReason(const std::string& path);

// All of bytes into fd; false with "path: reason".
bool WriteAll(int fd, const void* bytes, size_t size, const std::string& path, std::string& error);

// bytes as the whole of path through an OutputFile.
bool WriteWholeOutput(const std::string& path, const void* bytes, size_t size, bool sync, std::string& error);

// Whether an output to path can be written, found out without writing it: a
// file can be made beside it (a temporary is made and removed), or it is a
// device, a pipe or a socket (left unopened). False with "path: reason".
bool CanWriteOutput(const std::string& path, std::string& error);
// Whether files can be made in folder (a temporary is made and removed there).
// False with "folder: reason".
bool CanMakeFilesIn(const std::string& folder, std::string& error);

}  // namespace host

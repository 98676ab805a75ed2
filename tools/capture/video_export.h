// A capture as a video file: the frames go to ffmpeg through a pipe as they
// come, the soundtrack is put beside them once the run is over.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "atomic_file.h"

namespace capture {

// The display's frame rate, as ffmpeg takes it.
inline constexpr const char* kVideoFrameRate = "70086/1000";

class VideoExport {
 public:
  VideoExport() = default;
  ~VideoExport();
  VideoExport(const VideoExport&) = delete;
  VideoExport& operator=(const VideoExport&) = delete;

  // Checks that ffmpeg is there and can make this kind of file at path (a
  // short trial into the temporary that later becomes the file), then
  // starts the encoder. False with "path: reason".
  bool Open(const std::string& path, std::string& error);
  // One 320x200 RGB frame; false when the encoder has gone or a stop signal came.
  bool AddFrame(const uint8_t* rgb);
  // Ends the picture stream and joins picture and sound into the file, which
  // appears only now. False with "path: reason".
  bool Finish(const std::vector<int16_t>& audio, unsigned rate, std::string& error);

  const std::string& Path() const { return output_.Path(); }
  // "path: reason" once AddFrame has failed: what ffmpeg said last.
  std::string EncoderFailure() const;
  uint64_t Frames() const { return frames_; }

 private:
  bool CloseEncoder();

  // All three in the target folder; only the output is ever renamed.
  AtomicFile picture_;
  AtomicFile sound_;
  AtomicFile output_;
  int pipe_ = -1;
  pid_t encoder_ = -1;
  uint64_t frames_ = 0;
  std::FILE* log_ = nullptr;  // what ffmpeg says, for the reason of a failure
};

// Where a program of that name would be run from; empty when nowhere on PATH.
std::string FindOnPath(const std::string& program);

// Runs a program to its end, its standard input on /dev/null (and, quiet,
// its messages too); its exit status, or -1 when it could not start or a
// stop signal ended it.
int RunProgramAndWait(const std::vector<std::string>& argv, bool quiet = false);

}  // namespace capture

// A capture as a video file: the frames go to ffmpeg through a pipe as they
// come, the soundtrack is put beside them once the run is over.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace capture {

// The display's frame rate, as ffmpeg takes it.
inline constexpr const char* kVideoFrameRate = "70086/1000";

class VideoExport {
 public:
  VideoExport() = default;
  ~VideoExport();
  VideoExport(const VideoExport&) = delete;
  VideoExport& operator=(const VideoExport&) = delete;

  // Starts the encoder; false with a reason (ffmpeg missing, cannot start).
  bool Open(const std::string& path, std::string& error);
  // One 320x200 RGB frame; false when the encoder has gone.
  bool AddFrame(const uint8_t* rgb);
  // Ends the picture stream and joins picture and sound into the file.
  bool Finish(const std::vector<int16_t>& audio, unsigned rate, std::string& error);

  uint64_t Frames() const { return frames_; }

 private:
  bool CloseEncoder();

  std::string path_;
  std::string videoTemp_;
  std::string audioTemp_;
  int pipe_ = -1;
  pid_t encoder_ = -1;
  uint64_t frames_ = 0;
};

// Where a program of that name would be run from; empty when nowhere on PATH.
std::string FindOnPath(const std::string& program);

// Runs a program to its end; its exit status, or -1 when it could not start.
int RunProgramAndWait(const std::vector<std::string>& argv);

}  // namespace capture

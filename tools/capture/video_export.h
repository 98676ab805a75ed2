// A capture as a video file: the frames are scaled as the window scales them
// and go to ffmpeg through a pipe as they come; the soundtrack is put beside
// them once the run is over.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "capture_options.h"
#include "host/host.h"
#include "host/output_path.h"
#include "host/sharp_scale.h"

namespace capture {

// The display's frame rate, as ffmpeg takes it.
inline constexpr const char* kVideoFrameRate = "70086/1000";

// Where the 4:3 picture lies in a width x height video: as the window places
// it (host::FitPicture).
using host::FitPicture;
using host::PictureArea;

// The container a video to path is made in: settings.format when given, else
// the name's ending (empty: ffmpeg goes by the name), and Matroska for a name
// without an ending or a target that is written in place.
std::string VideoContainer(const std::string& path, const VideoSettings& settings, bool streaming);

// The picture of the video: a frame scaled as the window scales it into its
// place, the borders black; 0x00RRGGBB words. Two canvases in turn: the one
// drawn last stays as it is while the other is drawn, so the bytes handed
// on for one frame may still be read while the next is made.
class VideoPicture {
 public:
  void Fit(int width, int height);
  void Draw(const host::IndexedFrame& frame);
  const uint8_t* Bytes() const { return reinterpret_cast<const uint8_t*>(canvas_[current_].data()); }
  size_t Size() const { return canvas_[current_].size() * sizeof(uint32_t); }

 private:
  host::SharpScaler scaler_;
  PictureArea area_;
  int width_ = 0;
  std::vector<uint32_t> source_ = std::vector<uint32_t>(320 * 200);
  std::vector<uint32_t> canvas_[2];
  int current_ = 0;
  // The frame the current canvas shows: most frames of the show's slower
  // parts are the one before again, and need no scaling.
  std::unique_ptr<host::IndexedFrame> drawn_;
};

// ffmpeg's command line that codes the pictures, as VideoPicture gives them
// on its standard input, into output (Matroska).
std::vector<std::string> PictureEncoderArgs(const VideoSettings& settings, const std::string& output);

class VideoExport {
 public:
  VideoExport() = default;
  ~VideoExport();
  VideoExport(const VideoExport&) = delete;
  VideoExport& operator=(const VideoExport&) = delete;

  // Checks that ffmpeg is there and can make this kind of video (a short
  // trial in the real codecs and container), then starts the encoder. False
  // with "path: reason".
  bool Open(const std::string& path, const VideoSettings& settings, std::string& error);
  // Frame n of the show, the frames in order; false when the encoder has gone
  // or a stop signal came.
  bool AddFrame(uint64_t n, const host::IndexedFrame& frame);
  // Ends the picture stream and joins picture and sound into the video, which
  // appears only now (a file) or is written out now (a device, a pipe).
  // False with "path: reason".
  bool Finish(const std::vector<int16_t>& audio, unsigned rate, std::string& error);

  const std::string& Path() const { return path_; }
  // "path: reason" once AddFrame has failed: what ffmpeg said last.
  std::string EncoderFailure() const;
  // Frames of the show taken so far, and frames of the video written.
  uint64_t Frames() const { return frames_; }
  uint64_t VideoFrames() const { return written_; }

 private:
  bool OpenTarget(const std::string& path, std::string& error);
  bool WritePicture();
  bool CloseEncoder();

  std::string path_;
  VideoSettings settings_;
  std::string container_;  // ffmpeg's name of the muxer; empty: by the name
  // Where the bytes go: a file is made as a temporary and renamed at the end;
  // a device, a pipe or a socket is written in place.
  host::OutputFile output_;
  // The picture and sound until they are joined: beside a file, in the
  // temporary folder when the target is written in place.
  host::OutputFile picture_;
  host::OutputFile sound_;
  // The run's own folder in $TMPDIR for them (made with mkdtemp), when the
  // target is written in place; empty beside a file.
  std::string scratch_;
  static constexpr const char* kTrialName = "trial";
  int pipe_ = -1;
  bool spliceable_ = true;  // the pipe takes pages by vmsplice
  pid_t encoder_ = -1;
  uint64_t frames_ = 0;
  uint64_t written_ = 0;
  std::FILE* log_ = nullptr;  // what ffmpeg says, for the reason of a failure

  VideoPicture image_;
};

// Where a program of that name would be run from; empty when nowhere on PATH.
std::string FindOnPath(const std::string& program);

// Runs a program to its end, its standard input on /dev/null (and, quiet,
// its messages too); its exit status, or -1 when it could not start or a
// stop signal ended it.
int RunProgramAndWait(const std::vector<std::string>& argv, bool quiet = false);

}  // namespace capture

// The yardstick of bench/headless_compare.sh for --video: the pictures the
// capture tool hands its encoder, made the same way, for ffmpeg alone.
//
//   video_frames --encoder WxH      ffmpeg's command line, one word a line
//   video_frames WxH SECONDS        the first SECONDS of the show (answer n),
//                                   every frame, raw on standard output
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "capture_options.h"
#include "driver/demo.h"
#include "host/virtual/virtual_host.h"
#include "video_export.h"

int main(int argc, char** argv) {
  capture::VideoSettings settings;
  const bool encoder = argc == 3 && std::string(argv[1]) == "--encoder";
  if ((argc != 3) || !capture::ParseVideoSize(argv[encoder ? 2 : 1], settings.width, settings.height)) {
    std::fprintf(stderr, "usage: video_frames --encoder WxH | video_frames WxH SECONDS\n");
    return 2;
  }
  if (encoder) {
    for (const std::string& word : capture::PictureEncoderArgs(settings, "-"))
      std::printf("%s\n", word.c_str());
    return 0;
  }
  capture::VideoPicture picture;
  picture.Fit(settings.width, settings.height);
  host::VirtualHostOptions o;
  o.answer = "n";
  o.consoleToStdout = false;
  o.until = static_cast<uint64_t>(std::atof(argv[2]) * 1e9);
  o.wantFrame = [](uint64_t) { return true; };
  bool failed = false;
  o.onFrame = [&](uint64_t, const host::IndexedFrame& f) {
    picture.Draw(f);
    size_t done = 0;
    while (!failed && done < picture.Size()) {
      const ssize_t n = ::write(STDOUT_FILENO, picture.Bytes() + done, picture.Size() - done);
      if (n <= 0) failed = true;
      done += n > 0 ? static_cast<size_t>(n) : 0;
    }
  };
  host::VirtualHost vh(o);
  const host::ScopedHost hostScope(vh);
  RunProgram();
  return failed ? 1 : 0;
}

// The screenshot key's pictures: the frame on show at the VGA's 320x200 and
// at the window's crisp 4:3 size, as PNG files in the user's pictures folder.
#pragma once

#include <string>

#include "host/host.h"

namespace host::sdl {

// $XDG_PICTURES_DIR, else the one user-dirs.dirs names, else ~/Pictures;
// empty when there is no home.
std::string PicturesDir();

// Writes DIR/preview-STAMP.png (320x200) and DIR/preview-STAMP-WxH.png (the
// 4:3 picture a width x height window shows), never over a file already
// there; the folder is made when missing. Returns the line for stderr: the
// files' names, or why they could not be written.
std::string SaveScreenshot(const IndexedFrame& frame, int width, int height, const std::string& dir,
                           const std::string& stamp);

// The local time as YYYYMMDD-HHMMSS.mmm, for the files' names.
std::string ScreenshotStamp();

}  // namespace host::sdl

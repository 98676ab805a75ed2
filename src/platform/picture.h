// Full-screen pictures: run-length coded pixels with a 256-colour trailer,
// decoded straight into video memory (a planar page or the linear screen).
#pragma once

#include <cstdint>

extern int32_t PictureReadPos;

void LoadPicture(const char* name, bool planar, int32_t start, int32_t end);

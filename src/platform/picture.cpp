#include "platform/picture.h"

int32_t PictureReadPos = 0;

void LoadPicture(const char* name, bool planar, int32_t start, int32_t end) {
  (void)name;
  (void)planar;
  (void)start;
  (void)end;
}

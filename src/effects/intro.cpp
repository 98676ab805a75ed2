#include "effects/intro.h"

#include "music/module_header.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/picture.h"
#include "platform/vga.h"
#include "resources/layout.h"
#include "resources/point_data.h"
#include "runtime/globals.h"

void RunIntro() {
  InstallKeyboardHandler();
  if (MusicEnabled) {
    RestoreModuleHeader(layout::kModule1Header, layout::kModule1Name, true);
  } else {
    ClockReset();
  }
  InitPlanarMode();
  SetDrawPage(1);
  LoadPicture(layout::kGfxName, true, layout::kGlyphSheet, layout::kGlyphSheetEnd);
  SetDrawPage(0);
  // The intro picture is decoded while blank page 2 is on screen, so it
  // appears complete at once.
  ShowPage(2);
  LoadPicture(layout::kGfxName, true, layout::kIntroPicture, layout::kIntroPictureEnd);
  ShowPage(0);
  LoadPointData();
  while (!ClockReached(0, 7, 0)) {
  }
  ClearPage(0);
}

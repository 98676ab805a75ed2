#include "driver/startup.h"

#include <string>

#include "host/dos_file.h"
#include "host/host.h"
#include "platform/keyboard.h"
#include "platform/vga.h"
#include "resources/layout.h"
#include "runtime/byte_file.h"
#include "runtime/errors.h"
#include "runtime/globals.h"

const char* const ErrorTable[19] = {
    "DAS IST MEIN FEHLERCODE !",
    "Senseless abort ! WHY ???",
    " is anywhere decomposed in the hardarea ! (KIA)",
    "Boot again without the fucking EMM-SLOWDOWNMODE !",
    " is not the original !",
    " give us no access !",
    " has a bullshitty handle !",
    ("Mystic hardware-morphing to a ugly incompatibel INTEL-clon from the other side  of your screen ! (YOU "
     "LOSE THE CONTROL)"),
    " becomes not enough RAM ! Free your mind !",
    "9",
    " owns a very bad environment !",
    " owns a mad format (MADE by CHAOS) !",
    "12",
    "13",
    "14",
    "15",
    "16",
    "17",
    " is anywhere decomposed in the hardarea ! (KIA)",
};

void FatalError(uint8_t code, std::string_view name) {
  WaitRetrace();
  SetTextMode();
  std::string message(name);
  message += ErrorTable[code <= 18 ? code : 0];
  if (message.size() > 255) message.resize(255);
  const int rc = host::TheHost().ConsoleWrite(message);
  if (rc != 0) RunTimeError(rc, "write to the console");
  // The original ended with exit code 0 after every message; the error's own
  // code tells a calling script what went wrong.
  EndProgram(code);
}

namespace {

struct DataFile {
  const char* name;
  int32_t size;
};

constexpr DataFile kFileTable[4] = {
    {layout::kGfxName, layout::kGfxSize},
    {layout::kModule1Name, layout::kModule1Size},
    {layout::kModule2Name, layout::kModule2Size},
    {layout::kModule3Name, layout::kModule3Size},
};

constexpr uint8_t kEscape = 27;

uint8_t UpperCase(uint8_t c) {
  return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 32) : c;
}

void CheckDataFile(const DataFile& f) {
  const int found = host::dos::FindFile(f.name);
  if (found != 0) FatalError(static_cast<uint8_t>(found), f.name);
  ByteFile file;
  file.Open(f.name, 1);
  if (file.Size() != f.size) {
    file.Close();
    FatalError(4, f.name);
  }
  file.Close();
}

// Without interrupt vectors there is no expanded-memory driver to find.
bool ExpandedMemoryManagerLoaded() {
  return false;
}

}  // namespace

uint16_t SpeedScoreOf(uint16_t ticks) {
  SpeedDigits[0] = static_cast<uint8_t>(ticks >> 12 & 0xF);
  SpeedDigits[1] = static_cast<uint8_t>(ticks >> 8 & 0xF);
  SpeedDigits[2] = static_cast<uint8_t>(ticks >> 4 & 0xF);
  SpeedDigits[3] = static_cast<uint8_t>(ticks & 0xF);
  // Hex digits weighted as decimal ones: the score is not monotonic in the
  // time, and the thresholds below were set against exactly this number.
  return static_cast<uint16_t>(1000 * SpeedDigits[0] + 100 * SpeedDigits[1] + 10 * SpeedDigits[2] +
                               SpeedDigits[3]);
}

uint16_t MeasureSpeed() {
  SpeedScore = SpeedScoreOf(host::TheHost().MeasureSpeedTicks());
  return SpeedScore;
}

void StartupChecks() {
  host::Host& h = host::TheHost();
  h.ConsoleClear();
  // The original also checked its own executable here; a Linux build has no
  // such file to vouch for.
  for (const DataFile& f : kFileTable) CheckDataFile(f);
  if (ExpandedMemoryManagerLoaded()) FatalError(3, "");
  if (MeasureSpeed() > 650) FatalError(7, "");
  FastMachine = MeasureSpeed() < 300;
  const int rc = h.ConsoleWrite("DO YOU WANNA HEAR SB-MUSIC (Y/N) ?");
  if (rc != 0) RunTimeError(rc, "write to the console");
  do {
    GetKey();
  } while (UpperCase(LastKey) != 'Y' && UpperCase(LastKey) != 'N' && LastKey != kEscape);
  MusicEnabled = UpperCase(LastKey) == 'Y';
  h.MusicChosen(MusicEnabled);
  if (LastKey == kEscape) FatalError(1, "");
}

/*
 * Turns an SDL key press into three separate answers: a scan code with its character, the full
 * screen switch, and a viewer command. The first comes from a fixed table, the others from direct
 * tests of scancode and modifiers. No state is kept between calls, and the answers overlap: P
 * gives both a character and a pause, Alt+Enter both a toggle and scan code 28. Whoever calls
 * these has to decide which answer wins.
 */
#include "host/sdl/keys.h"

namespace host::sdl {

namespace {

// Rows are matched by SDL's scancode, the key's physical place, so the characters stay those of a
// US keyboard whatever layout the desktop uses.
struct ScanEntry {
  SDL_Scancode sdl;
  // Not unique: Return and the keypad's Enter both give 28.
  uint8_t pc;
  char plain;    // character without Shift (0: none)
  // Tab has 0 here, so Shift+Tab gives scan code 15 with no character.
  char shifted;  // character with Shift (US layout)
};

// PC scan code set 1 with the characters of a US keyboard.
constexpr ScanEntry kScanTable[] = {
    {SDL_SCANCODE_ESCAPE, 1, 27, 27},
    {SDL_SCANCODE_1, 2, '1', '!'},
    {SDL_SCANCODE_2, 3, '2', '@'},
    {SDL_SCANCODE_3, 4, '3', '#'},
    {SDL_SCANCODE_4, 5, '4', '$'},
    {SDL_SCANCODE_5, 6, '5', '%'},
    {SDL_SCANCODE_6, 7, '6', '^'},
    {SDL_SCANCODE_7, 8, '7', '&'},
    {SDL_SCANCODE_8, 9, '8', '*'},
    {SDL_SCANCODE_9, 10, '9', '('},
    {SDL_SCANCODE_0, 11, '0', ')'},
    {SDL_SCANCODE_MINUS, 12, '-', '_'},
    {SDL_SCANCODE_EQUALS, 13, '=', '+'},
    {SDL_SCANCODE_BACKSPACE, 14, 8, 8},
    {SDL_SCANCODE_TAB, 15, 9, 0},
    {SDL_SCANCODE_Q, 16, 'q', 'Q'},
    {SDL_SCANCODE_W, 17, 'w', 'W'},
    {SDL_SCANCODE_E, 18, 'e', 'E'},
    {SDL_SCANCODE_R, 19, 'r', 'R'},
    {SDL_SCANCODE_T, 20, 't', 'T'},
    {SDL_SCANCODE_Y, 21, 'y', 'Y'},
    {SDL_SCANCODE_U, 22, 'u', 'U'},
    {SDL_SCANCODE_I, 23, 'i', 'I'},
    {SDL_SCANCODE_O, 24, 'o', 'O'},
    {SDL_SCANCODE_P, 25, 'p', 'P'},
    {SDL_SCANCODE_LEFTBRACKET, 26, '[', '{'},
    {SDL_SCANCODE_RIGHTBRACKET, 27, ']', '}'},
    {SDL_SCANCODE_RETURN, 28, 13, 13},
    {SDL_SCANCODE_A, 30, 'a', 'A'},
    {SDL_SCANCODE_S, 31, 's', 'S'},
    {SDL_SCANCODE_D, 32, 'd', 'D'},
    {SDL_SCANCODE_F, 33, 'f', 'F'},
    {SDL_SCANCODE_G, 34, 'g', 'G'},
    {SDL_SCANCODE_H, 35, 'h', 'H'},
    {SDL_SCANCODE_J, 36, 'j', 'J'},
    {SDL_SCANCODE_K, 37, 'k', 'K'},
    {SDL_SCANCODE_L, 38, 'l', 'L'},
    {SDL_SCANCODE_SEMICOLON, 39, ';', ':'},
    {SDL_SCANCODE_APOSTROPHE, 40, '\'', '"'},
    {SDL_SCANCODE_GRAVE, 41, '`', '~'},
    {SDL_SCANCODE_BACKSLASH, 43, '\\', '|'},
    {SDL_SCANCODE_Z, 44, 'z', 'Z'},
    {SDL_SCANCODE_X, 45, 'x', 'X'},
    {SDL_SCANCODE_C, 46, 'c', 'C'},
    {SDL_SCANCODE_V, 47, 'v', 'V'},
    {SDL_SCANCODE_B, 48, 'b', 'B'},
    {SDL_SCANCODE_N, 49, 'n', 'N'},
    {SDL_SCANCODE_M, 50, 'm', 'M'},
    {SDL_SCANCODE_COMMA, 51, ',', '<'},
    {SDL_SCANCODE_PERIOD, 52, '.', '>'},
    {SDL_SCANCODE_SLASH, 53, '/', '?'},
    {SDL_SCANCODE_KP_MULTIPLY, 55, '*', '*'},
    {SDL_SCANCODE_SPACE, 57, ' ', ' '},
    {SDL_SCANCODE_F1, 59, 0, 0},
    {SDL_SCANCODE_F2, 60, 0, 0},
    {SDL_SCANCODE_F3, 61, 0, 0},
    {SDL_SCANCODE_F4, 62, 0, 0},
    {SDL_SCANCODE_F5, 63, 0, 0},
    {SDL_SCANCODE_F6, 64, 0, 0},
    {SDL_SCANCODE_F7, 65, 0, 0},
    {SDL_SCANCODE_F8, 66, 0, 0},
    {SDL_SCANCODE_F9, 67, 0, 0},
    {SDL_SCANCODE_F10, 68, 0, 0},
    {SDL_SCANCODE_HOME, 71, 0, 0},
    {SDL_SCANCODE_UP, 72, 0, 0},
    {SDL_SCANCODE_PAGEUP, 73, 0, 0},
    {SDL_SCANCODE_KP_MINUS, 74, '-', '-'},
    {SDL_SCANCODE_LEFT, 75, 0, 0},
    {SDL_SCANCODE_RIGHT, 77, 0, 0},
    {SDL_SCANCODE_KP_PLUS, 78, '+', '+'},
    {SDL_SCANCODE_END, 79, 0, 0},
    {SDL_SCANCODE_DOWN, 80, 0, 0},
    {SDL_SCANCODE_PAGEDOWN, 81, 0, 0},
    {SDL_SCANCODE_INSERT, 82, 0, 0},
    {SDL_SCANCODE_DELETE, 83, 0, 0},
    {SDL_SCANCODE_KP_ENTER, 28, 13, 13},
    {SDL_SCANCODE_F12, 88, 0, 0},
};

}  // namespace

bool IsFullscreenToggle(const SDL_Keysym& key) {
  // F11 counts whatever modifiers are held; Enter needs Alt.
  if (key.scancode == SDL_SCANCODE_F11) return true;
  const bool enter = key.scancode == SDL_SCANCODE_RETURN || key.scancode == SDL_SCANCODE_KP_ENTER;
  return enter && (key.mod & KMOD_ALT) != 0;
}

std::optional<KeyEntry> PcKeyFor(const SDL_Keysym& key) {
  // Each scancode has one row at most, so the first match settles it.
  for (const ScanEntry& e : kScanTable) {
    if (e.sdl != key.scancode) continue;
    const bool shift = (key.mod & KMOD_SHIFT) != 0;
    const bool letter = e.plain >= 'a' && e.plain <= 'z';
    // Caps Lock reverses Shift for letters only: with it on, A gives 'A' and Shift+A gives 'a',
    // while 1 stays '1'.
    const bool upper = letter ? (shift != ((key.mod & KMOD_CAPS) != 0)) : shift;
    char c = upper ? e.shifted : e.plain;
    // Ctrl with a letter gives its control code; Alt gives no character.
    if ((key.mod & KMOD_CTRL) && letter) c = static_cast<char>(e.plain - 'a' + 1);
    // Tested last so that Alt overrides Ctrl: Ctrl+C gives 3, Ctrl+Alt+C gives 0, both with scan
    // code 46.
    if (key.mod & KMOD_ALT) c = 0;
    KeyEntry k;
    // A 0 here still makes a valid entry, told apart by its scan code: F1 gives 0 and 59.
    k.character = static_cast<uint8_t>(c);
    k.scan = e.pc;
    return k;
  }
  // A key without a row, such as F11 or Shift alone, gives no entry at all, not one of zeros.
  return std::nullopt;
}

// Shift and the locks are not refused, so Shift+P pauses just as P does.
std::optional<ViewerKey> ViewerKeyFor(const SDL_Keysym& key) {
  // With Ctrl or Alt held a key is someone else's (the desktop's, a shortcut).
  if ((key.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) != 0) return std::nullopt;
  switch (key.scancode) {
    case SDL_SCANCODE_PAUSE:
    case SDL_SCANCODE_P:
      return ViewerKey::kPause;
    case SDL_SCANCODE_M:
    case SDL_SCANCODE_MUTE:
      return ViewerKey::kMute;
    // The key is judged by place, not character: = alone raises the volume as + does.
    case SDL_SCANCODE_EQUALS:
    case SDL_SCANCODE_KP_PLUS:
    case SDL_SCANCODE_VOLUMEUP:
      return ViewerKey::kLouder;
    case SDL_SCANCODE_MINUS:
    case SDL_SCANCODE_KP_MINUS:
    case SDL_SCANCODE_VOLUMEDOWN:
      return ViewerKey::kSofter;
    case SDL_SCANCODE_PAGEDOWN:
      return ViewerKey::kNextPart;
    case SDL_SCANCODE_PAGEUP:
      return ViewerKey::kPreviousPart;
    case SDL_SCANCODE_F12:
      return ViewerKey::kScreenshot;
    default:
      return std::nullopt;
  }
}

}  // namespace host::sdl

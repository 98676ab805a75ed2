#include "platform/keyboard.h"

#include "host/exit_codes.h"
#include "host/host.h"
#include "platform/machine.h"
#include "runtime/errors.h"
#include "runtime/globals.h"

namespace {
[[maybe_unused]] const bool kRestoreRegistered =
    RegisterRestoreStep(RestoreStep::Keyboard, [](ShowEnd) { RemoveKeyboardHandler(); });
// A failed read of the console: no key will ever come.
constexpr int kConsoleReadFailed = host::exit_code::kShortRead;
}  // namespace

void GetKey() {
  PlatformNow();
  host::KeyEntry key;
  if (!PlatformTakeKey(key)) RunTimeError(kConsoleReadFailed, "read of the keyboard");
  PlatformNow();
  LastKey = key.character != 0 ? key.character : key.scan;
}

bool KeyAbortPressed() {
  host::TheHost().ChargeFrameWork();
  PlatformNow();
  return PlatformKeyWaiting();
}

// Without PC keyboard hardware the handler is a filter in front of the key
// queue: from here to its removal only Escape presses enter the queue.
void InstallKeyboardHandler() {
  host::TheHost().SetEscapeFilter(true);
}

void RemoveKeyboardHandler() {
  host::TheHost().SetEscapeFilter(false);
}

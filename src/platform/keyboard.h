// The keyboard as the show uses it: a blocking read of one key, a test for a
// waiting key, and the handler that lets only Escape through during the show.
#pragma once

void GetKey();
bool KeyAbortPressed();
void InstallKeyboardHandler();
void RemoveKeyboardHandler();

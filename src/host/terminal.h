// The terminal the program was started from, as a source of single keys.
// Raw mode (no line editing, no echo) lasts only while a key is being read;
// the terminal's own mode is put back after every key and on every way out.
#pragma once

#include "host/host.h"

namespace host::terminal {

// Remembers the terminal's mode. Call once, before any other thread starts.
void Init();

// Puts the remembered mode back. Safe inside a signal handler.
void Restore();

enum class ReadResult { Key, EndOfInput, Woken };

// Blocks until a key is typed (Key), standard input has ended (EndOfInput),
// or Wake() was called (Woken). When stdin is not a terminal its bytes are the
// keys, one by one, so a piped answer works.
ReadResult ReadKey(KeyEntry& key);

// Makes a ReadKey that is waiting, or the next one, return Woken. Safe inside
// a signal handler and from any thread.
void Wake();

}  // namespace host::terminal

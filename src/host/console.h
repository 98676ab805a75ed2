// The terminal the program was started from, as a DOS console: text goes out
// in code page 437 and is shown in UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace host::console {

// Every byte becomes its code page 437 glyph, except the few controls the DOS
// console acts on (bell, backspace, tab, line feed, carriage return); CR LF
// becomes one plain line end.
std::string Cp437ToUtf8(std::string_view cp437);

// Writes to stdout; 0 when done, else the DOS error code 29 (write fault).
// After a failed write, later text goes to stderr as well.
int Write(std::string_view cp437);

// Ends the text with a line end when it stopped inside a line, so that what
// comes after the program (the shell's prompt) starts a line of its own. For
// the host at the program's end: the show's own text stays as it wrote it.
void EndLine();

// Clears the terminal and homes the cursor, only when stdout is a terminal
// that understands escape sequences (not TERM=dumb).
void Clear();

}  // namespace host::console

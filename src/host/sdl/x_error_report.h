// A request the X server refused (a wake-up sent to a window that has just
// gone, a window destroyed by another client) is reported on stderr and the
// show goes on: Xlib's own handler would print and exit(1), which is the
// code of Escape at the question.
#pragma once

namespace host::sdl {

// Before SDL opens the display; does nothing where there is no libX11.
void ReportXErrorsInsteadOfExiting();

// Before the program destroys a window of its own: SDL sends its wake-ups
// over a second connection to the server, so one may still reach the server
// after the window has gone. Such a refusal loses nothing and is not
// reported; a window destroyed by another client still is.
void NoteOwnWindowDestroyed(unsigned long xid);

}  // namespace host::sdl

// A request the X server refused is reported on stderr and the show goes on:
// Xlib's own handler would print and exit(1), which is the code of Escape at
// the question. One exception: the show's window destroyed by another
// client, after which nothing can be shown; that ends the program as a lost
// display does, said once.
#pragma once

#include <SDL.h>

namespace host::sdl {

// Before SDL opens the display; does nothing where there is no libX11.
void ReportXErrorsInsteadOfExiting();

// Before the program destroys a window of its own: a request for it may
// still be on its way to the server (the painter's last, SDL's own). Such a
// refusal loses nothing and is not reported.
void NoteOwnWindowDestroyed(unsigned long xid);

// The window on show: a refusal because it is gone, or the server's word
// that another client destroyed it (an event of the window's own, which
// SDL hands on as a system event), means the window was lost.
void NoteWindowOnShow(unsigned long xid);
void NoteWindowEvent(const SDL_Event& e);
// True once the window on show was lost; the line saying so was printed.
bool WindowLost();

}  // namespace host::sdl

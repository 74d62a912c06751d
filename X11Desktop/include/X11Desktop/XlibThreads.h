#pragma once
// Xlib from several threads at once. Each thread keeps connections of its own (DesktopConnection), yet
// Xlib and its extension libraries share state across every connection of the process; two things keep
// that state sound:
// - XInitThreads, which must be Xlib's first call in the process (newer libX11 makes it when it loads);
// - one connection that stays open for the life of the process. libXext lists the displays of its
//   generic-event extension in one process-wide object, and the thread that closes the last display on
//   it frees it, unlocked, while another thread may be adding its own display: connections opened and
//   closed on several threads at once corrupted the heap. With one display always on the list the
//   object is never freed. Every connection this module and the desktop driver open makes sure of it
//   before it sets up an extension, so a display that only starts answering later is covered too.
//
// No Xlib header here: the programs' mains include this beside Qt's.

namespace clipmoor::x11 {

// The first call of a program's main that can use Xlib from several threads (before any thread starts
// and before any other Xlib call): starts Xlib's threads support and, when DISPLAY opens, the
// connection that stays open.
void prepareForThreads();
// Whether an X display has answered so far (the connection that stays open is made).
bool displayAnswered();

}  // namespace clipmoor::x11

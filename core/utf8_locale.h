// The C library's character type made UTF-8 for the whole process, whatever
// locale the environment names.
//
// GTK converts a window title to the locale's character set for the
// window's WM_NAME, and GLib reads file names in it; in a C or POSIX locale
// (no LANG at all, as in a bare system or a service's environment) the
// Chinese title cannot be converted, so the window has no WM_NAME and every
// tool that reads it finds no Zorvane window. When the environment's choice
// for LC_CTYPE is not a UTF-8 locale (or is not installed), LC_CTYPE is set
// to "C.UTF-8", which the C library always has, both in the process and in
// its environment: GTK's own `setlocale(LC_ALL, "")` and the child
// processes (the page processes, the worker, the browser) then take it too.
// The other categories keep what the environment chose; an LC_ALL, which
// would override LC_CTYPE, is replaced by its value in each of them.
//
// It changes the environment, so it belongs first thing in `main`, before
// any other thread starts.
#pragma once

namespace core {

void ensure_utf8_character_type();

}

// The X11 backend's virtual-key <-> keysym mapping: the shared table of
// platform/keysyms.h, whose numbers x11_keymap.cc checks against Xlib's.
#ifndef QUILLIMO_PLATFORM_X11_X11_KEYMAP_H_
#define QUILLIMO_PLATFORM_X11_X11_KEYMAP_H_

#include "platform/keysyms.h"

#endif  // QUILLIMO_PLATFORM_X11_X11_KEYMAP_H_

// The program's one picture, embedded as PNG data: the window icon and the
// tray icon.
#ifndef QUILLIMO_UI_GRIDWELL_ICON_H_
#define QUILLIMO_UI_GRIDWELL_ICON_H_

#include <wx/bitmap.h>
#include <wx/icon.h>
#include <wx/iconbndl.h>
#include <wx/image.h>

#include <span>

namespace quillimo {

// The PNG bytes (32x32, RGBA); static, never freed.
std::span<const unsigned char> GetGridwellData();
// The picture decoded. Registers the PNG handler if nobody has yet.
// Throws std::runtime_error if the data does not decode.
wxImage GetGridwellImage();
wxBitmap GetGridwellBitmap();
wxIcon GetGridwellIcon();
// Every size of the picture the program has, for the window's title bar and
// taskbar button: on Windows the sizes of quillimo.exe's icon resource (16,
// 32, 48 and 256, so that Windows scales none), elsewhere, and in a program
// without that resource, the embedded 32x32 alone.
wxIconBundle GetGridwellIcons();

}  // namespace quillimo

#endif  // QUILLIMO_UI_GRIDWELL_ICON_H_

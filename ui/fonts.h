// The fonts the window's texts are set in.
#ifndef QUILLIMO_UI_FONTS_H_
#define QUILLIMO_UI_FONTS_H_

namespace quillimo {

// Loads the system's font configuration and looks up the fonts for the
// window's Latin and Chinese texts, so that the toolkit finds them at hand.
// Safe on any thread; used where the toolkit draws with fontconfig.
void WarmFontCache();

}  // namespace quillimo

#endif  // QUILLIMO_UI_FONTS_H_

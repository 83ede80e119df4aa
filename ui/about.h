// What the About box says: the project's own web address.
#ifndef QUILLIMO_UI_ABOUT_H_
#define QUILLIMO_UI_ABOUT_H_

namespace quillimo {

inline constexpr char kProjectWebAddress[] = "https://quillimo.org";

}  // namespace quillimo

#endif  // QUILLIMO_UI_ABOUT_H_

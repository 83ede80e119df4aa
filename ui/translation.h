// The window's language. Its texts are written in Chinese in the code (the
// source strings of the catalogs); another language comes from a gettext
// catalog, looked up by the toolkit.
#ifndef QUILLIMO_UI_TRANSLATION_H_
#define QUILLIMO_UI_TRANSLATION_H_

#include <wx/string.h>

#include <string>

namespace quillimo {

// Makes `language` ("zh", the source texts, or "en") the one Tr() answers
// in, from now on. Returns "" or, when the catalog cannot be found, why
// (the source texts are used then).
std::string UseLanguage(const std::string& language);

// `source` (UTF-8, as written in the code) in the language in use. The
// marker the catalogs' template is extracted by (xgettext --keyword=Tr).
wxString Tr(const char* source);

// Marks a text kept for later (a constant) as one of the catalogs' sources;
// it is translated where it is shown, with Tr.
constexpr const char* TrLater(const char* source) { return source; }

}  // namespace quillimo

#endif  // QUILLIMO_UI_TRANSLATION_H_

// UTF-8, as the reader checks it and the writer turns it into ASCII escapes.
#ifndef QUILLIMO_SCRIPT_UTF8_H_
#define QUILLIMO_SCRIPT_UTF8_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace quillimo {

// Decodes one UTF-8 sequence starting at s[i] (a byte >= 0x80) into `cp` and
// advances i. A malformed sequence (overlong, surrogate, beyond U+10FFFF,
// cut short) returns false having consumed its longest valid prefix, at least
// one byte, so that the character after it is not swallowed.
bool DecodeUtf8(std::string_view s, size_t& i, char32_t& cp);

// The offset of the first byte that is not well-formed UTF-8, or npos.
size_t FindInvalidUtf8(std::string_view s);

// `s` with each malformed sequence replaced by U+FFFD, for showing a name
// that is not UTF-8 (a file name on Linux may be any bytes).
std::string DisplayableUtf8(std::string_view s);

// `s` safe to write to a terminal: each control character (C0, DEL, and the
// C1 range U+0080-U+009F, which some terminals take as the start of an
// escape sequence too) as \xNN or \u00NN, and each byte that is not
// well-formed UTF-8 as \xNN; the rest as it is.
std::string PrintableText(std::string_view s);

}  // namespace quillimo

#endif  // QUILLIMO_SCRIPT_UTF8_H_

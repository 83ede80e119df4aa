#include "script/utf8.h"

#include <cstdint>
#include <cstring>
#include <string_view>

namespace quillimo {

bool DecodeUtf8(std::string_view s, size_t& i, char32_t& cp) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned lead = byte(i);
  int more;
  unsigned lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    more = 1;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    more = 2;
    cp = lead & 0x0F;
    if (lead == 0xE0) lo = 0xA0;  // overlong
    if (lead == 0xED) hi = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    more = 3;
    cp = lead & 0x07;
    if (lead == 0xF0) lo = 0x90;  // overlong
    if (lead == 0xF4) hi = 0x8F;  // beyond U+10FFFF
  } else {
    ++i;
    return false;
  }
  ++i;
  for (int k = 0; k < more; ++k) {
    if (i >= s.size()) return false;
    const unsigned b = byte(i);
    if (b < lo || b > hi) return false;
    cp = (cp << 6) | (b & 0x3F);
    ++i;
    lo = 0x80;
    hi = 0xBF;
  }
  return true;
}

size_t FindInvalidUtf8(std::string_view s) {
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    // Scripts are nearly all ASCII: skip eight bytes at a time.
    while (i + 8 <= n) {
      uint64_t word;
      std::memcpy(&word, s.data() + i, 8);
      if (word & 0x8080808080808080ULL) break;
      i += 8;
    }
    if (i >= n) break;
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    const size_t start = i;
    char32_t cp;
    if (!DecodeUtf8(s, i, cp)) return start;
  }
  return std::string_view::npos;
}

std::string DisplayableUtf8(std::string_view s) {
  if (FindInvalidUtf8(s) == std::string_view::npos) return std::string(s);
  std::string out;
  out.reserve(s.size() + 8);
  for (size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      out += s[i++];
      continue;
    }
    const size_t start = i;
    char32_t cp;
    if (DecodeUtf8(s, i, cp)) {
      out.append(s, start, i - start);
    } else {
      out += "\xEF\xBF\xBD";  // U+FFFD
    }
  }
  return out;
}

std::string PrintableText(std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  const auto hex = [](std::string& out, const char* prefix, unsigned value) {
    out += prefix;
    out += kHex[(value >> 4) & 0xF];
    out += kHex[value & 0xF];
  };
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const auto byte = static_cast<unsigned char>(s[i]);
    if (byte < 0x80) {
      if (byte < 0x20 || byte == 0x7F) {
        hex(out, "\\x", byte);
      } else {
        out += s[i];
      }
      ++i;
      continue;
    }
    const size_t start = i;
    char32_t cp;
    if (!DecodeUtf8(s, i, cp)) {
      for (size_t k = start; k < i; ++k) hex(out, "\\x", static_cast<unsigned char>(s[k]));
    } else if (cp <= 0x9F) {
      hex(out, "\\u00", static_cast<unsigned>(cp));
    } else {
      out.append(s, start, i - start);
    }
  }
  return out;
}

}  // namespace quillimo

// WriteScriptText: the recorder's layout, pure ASCII.
#include <charconv>
#include <string>
#include <string_view>
#include <vector>

#include "script/script.h"
#include "script/utf8.h"
#include "vocabulary/entry_names.h"

namespace quillimo {
namespace {

// ---------------------------------------------------------------- writing

constexpr char kHex[] = "0123456789abcdef";
constexpr char32_t kReplacement = 0xFFFD;

void AppendUEscape(std::string& out, unsigned unit) {
  char buf[6] = {'\\',
                 'u',
                 kHex[(unit >> 12) & 0xF],
                 kHex[(unit >> 8) & 0xF],
                 kHex[(unit >> 4) & 0xF],
                 kHex[unit & 0xF]};
  out.append(buf, sizeof buf);
}

void AppendCodePoint(std::string& out, char32_t cp) {
  if (cp > 0xFFFF) {
    cp -= 0x10000;
    AppendUEscape(out, 0xD800 + (cp >> 10));
    AppendUEscape(out, 0xDC00 + (cp & 0x3FF));
  } else {
    AppendUEscape(out, cp);
  }
}

void AppendString(std::string& out, std::string_view s) {
  out.push_back('"');
  size_t i = 0;
  while (i < s.size()) {
    size_t run = i;
    while (run < s.size()) {
      const unsigned char c = s[run];
      if (c < 0x20 || c > 0x7E || c == '"' || c == '\\') break;
      ++run;
    }
    out.append(s.data() + i, run - i);
    i = run;
    if (i == s.size()) break;
    const unsigned char c = s[i];
    switch (c) {
      case '"':
        out.append("\\\"");
        ++i;
        continue;
      case '\\':
        out.append("\\\\");
        ++i;
        continue;
      case '\b':
        out.append("\\b");
        ++i;
        continue;
      case '\f':
        out.append("\\f");
        ++i;
        continue;
      case '\n':
        out.append("\\n");
        ++i;
        continue;
      case '\r':
        out.append("\\r");
        ++i;
        continue;
      case '\t':
        out.append("\\t");
        ++i;
        continue;
      default:
        break;
    }
    if (c < 0x80) {
      AppendUEscape(out, c);
      ++i;
    } else {
      char32_t cp;
      AppendCodePoint(out, DecodeUtf8(s, i, cp) ? cp : kReplacement);
    }
  }
  out.push_back('"');
}

void AppendInt(std::string& out, int64_t v) {
  char buf[24];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, end);
}

}  // namespace

static void AppendEntry(std::string& out, const ScriptEntry& e) {
  out += '[';
  AppendString(out, e.kind);
  out += ", ";
  AppendString(out, e.message);
  out += ", [";
  AppendInt(out, e.a);
  out += ", ";
  if (e.kind == kKeyKind) {
    AppendString(out, e.key_name);
    if (e.scan) {
      out += ", ";
      AppendInt(out, *e.scan);
    }
  } else {
    AppendInt(out, e.b);
    if (e.amount) {
      out += ", ";
      AppendInt(out, *e.amount);
    }
  }
  out += "], ";
  AppendInt(out, e.delay);
  out += ']';
}

std::string WriteScriptText(const std::vector<ScriptEntry>& entries, const char* newline) {
  if (entries.empty()) return "[]";
  const std::string_view nl = newline;
  size_t estimate = 2 + 2 * nl.size();
  for (const ScriptEntry& e : entries) {
    estimate += 48 + nl.size() + e.kind.size() + e.message.size() + e.key_name.size();
  }
  std::string out;
  out.reserve(estimate);
  out += '[';
  out += nl;
  bool first = true;
  for (const ScriptEntry& e : entries) {
    if (!first) {
      out += ", ";
      out += nl;
    }
    first = false;
    out += ' ';
    AppendEntry(out, e);
  }
  out += nl;
  out += ']';
  return out;
}

std::string WriteEntry(const ScriptEntry& entry) {
  std::string out;
  AppendEntry(out, entry);
  return out;
}

}  // namespace quillimo

// write_script: the recorder's layout, pure ASCII.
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

void append_u_escape(std::string& out, unsigned unit) {
  char buf[6] = {'\\',
                 'u',
                 kHex[(unit >> 12) & 0xF],
                 kHex[(unit >> 8) & 0xF],
                 kHex[(unit >> 4) & 0xF],
                 kHex[unit & 0xF]};
  out.append(buf, sizeof buf);
}

void append_code_point(std::string& out, char32_t cp) {
  if (cp > 0xFFFF) {
    cp -= 0x10000;
    append_u_escape(out, 0xD800 + (cp >> 10));
    append_u_escape(out, 0xDC00 + (cp & 0x3FF));
  } else {
    append_u_escape(out, cp);
  }
}

void append_string(std::string& out, std::string_view s) {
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
      append_u_escape(out, c);
      ++i;
    } else {
      char32_t cp;
      append_code_point(out, decode_utf8(s, i, cp) ? cp : kReplacement);
    }
  }
  out.push_back('"');
}

void append_int(std::string& out, int64_t v) {
  char buf[24];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, end);
}

}  // namespace

static void append_entry(std::string& out, const ScriptEntry& e) {
  out += '[';
  append_string(out, e.kind);
  out += ", ";
  append_string(out, e.message);
  out += ", [";
  append_int(out, e.a);
  out += ", ";
  if (e.kind == kKeyKind) {
    append_string(out, e.key_name);
    if (e.scan) {
      out += ", ";
      append_int(out, *e.scan);
    }
  } else {
    append_int(out, e.b);
    if (e.amount) {
      out += ", ";
      append_int(out, *e.amount);
    }
  }
  out += "], ";
  append_int(out, e.delay);
  out += ']';
}

std::string write_script(const std::vector<ScriptEntry>& entries, const char* newline) {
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
    append_entry(out, e);
  }
  out += nl;
  out += ']';
  return out;
}

std::string write_entry(const ScriptEntry& entry) {
  std::string out;
  append_entry(out, entry);
  return out;
}

}  // namespace quillimo

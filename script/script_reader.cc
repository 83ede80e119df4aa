// ReadScript and ParseScript: any JSON layout, streamed through
// nlohmann's SAX parser into compact typed entries.
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>

#include "script/ownership.h"
#include "script/script.h"
#include "script/utf8.h"
#include "script/utf8_path.h"
#include "vocabulary/entry_names.h"

namespace quillimo {
namespace {

// ---------------------------------------------------------------- reading

// A number (or not) met where the reader wants one.
struct Number {
  enum Type : uint8_t {
    kAbsent,     // no such element
    kNotNumber,  // string, bool, null, list or object
    kInt,        // an integer that fits int64; in `i`
    kHuge,       // an integer literal beyond int64
    kFloat,      // a number with a fraction or exponent; in `d`
  } type = kAbsent;
  int64_t i = 0;
  double d = 0;
};

// What one entry held, collected while its elements stream past.
struct PendingEntry {
  bool is_list = true;
  uint32_t count = 0;  // elements seen
  EntryKind kind = EntryKind::kOther;
  Message message = Message::kOther;
  bool data_is_list = false;
  uint32_t data_count = 0;
  Number data[3];
  Number delay;
};

Message MessageFromName(std::string_view name) {
  static constexpr std::pair<const char*, Message> kMessages[] = {
      {kMouseLeftDown, Message::kMouseLeftDown},
      {kMouseLeftUp, Message::kMouseLeftUp},
      {kMouseRightDown, Message::kMouseRightDown},
      {kMouseRightUp, Message::kMouseRightUp},
      {kKeyDown, Message::kKeyDown},
      {kKeyUp, Message::kKeyUp},
      {kMouseMiddleDown, Message::kMouseMiddleDown},
      {kMouseMiddleUp, Message::kMouseMiddleUp},
      {kMouseX1Down, Message::kMouseX1Down},
      {kMouseX1Up, Message::kMouseX1Up},
      {kMouseX2Down, Message::kMouseX2Down},
      {kMouseX2Up, Message::kMouseX2Up},
      {kMouseWheel, Message::kMouseWheel},
      {kMouseHWheel, Message::kMouseHWheel},
  };
  for (const auto& [text, message] : kMessages) {
    if (name == text) return message;
  }
  return Message::kOther;
}

// Line and column (both from 1, the column in characters) of the byte at
// `offset`; an offset at the end names the place just past the last byte.
std::string Place(std::string_view text, size_t offset) {
  offset = std::min(offset, text.size());
  size_t line = 1, line_start = 0;
  for (size_t k = 0; k < offset; ++k) {
    if (text[k] == '\n') {
      ++line;
      line_start = k + 1;
    }
  }
  size_t column = 1;
  for (size_t k = line_start; k < offset; ++k) {
    if ((static_cast<unsigned char>(text[k]) & 0xC0) != 0x80) ++column;
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// Streams the parser's events into replay entries. Containers that the
// entries do not use are skipped by counting their depth, so any nesting
// costs no stack.
class EntryReader {
 public:
  using json = nlohmann::json;

  EntryReader(Script& script, const std::string& name) : script_(script), name_(name) {}

  bool null() { return scalar(Number{Number::kNotNumber}, nullptr); }
  bool boolean(bool) { return scalar(Number{Number::kNotNumber}, nullptr); }
  bool number_integer(json::number_integer_t v) { return scalar(Number{Number::kInt, v}, nullptr); }
  bool number_unsigned(json::number_unsigned_t v) {
    if (v > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
      return scalar(Number{Number::kHuge}, nullptr);
    }
    return scalar(Number{Number::kInt, static_cast<int64_t>(v)}, nullptr);
  }
  bool number_float(json::number_float_t v, const std::string& text) {
    // The lexer hands over integers too long for 64 bits as floats; their text
    // tells them apart from 5.0 or 1e3.
    if (text.find_first_of(".eE") == std::string::npos) {
      return scalar(Number{Number::kHuge}, nullptr);
    }
    return scalar(Number{Number::kFloat, 0, v}, nullptr);
  }
  bool string(std::string& v) { return scalar(Number{Number::kNotNumber}, &v); }
  bool binary(json::binary_t&) { return scalar(Number{Number::kNotNumber}, nullptr); }
  bool key(std::string&) { return true; }

  bool start_object(size_t) {
    if (skip_ > 0) {
      ++skip_;
      return true;
    }
    if (level_ == kTop) return not_a_list();
    if (!scalar(Number{Number::kNotNumber}, nullptr)) return false;
    skip_ = 1;
    return true;
  }
  bool end_object() {
    --skip_;
    return true;
  }

  bool start_array(size_t) {
    if (skip_ > 0) {
      ++skip_;
      return true;
    }
    switch (level_) {
      case kTop:
        level_ = kEntries;
        return true;
      case kEntries:
        pending_ = PendingEntry{};
        level_ = kEntry;
        return true;
      case kEntry:
        if (pending_.count == 2) {
          pending_.data_is_list = true;
          ++pending_.count;
          level_ = kData;
          return true;
        }
        [[fallthrough]];
      case kData:
      case kDone:
        break;
    }
    scalar(Number{Number::kNotNumber}, nullptr);
    skip_ = 1;
    return true;
  }
  bool end_array() {
    if (skip_ > 0) {
      --skip_;
      return true;
    }
    switch (level_) {
      case kEntries:
        level_ = kDone;
        break;
      case kEntry:
        finish_entry();
        level_ = kEntries;
        break;
      case kData:
        level_ = kEntry;
        break;
      case kTop:
      case kDone:
        break;
    }
    return true;
  }

  bool parse_error(size_t offset, const std::string& token, const nlohmann::detail::exception& e) {
    // The offset counts the byte that gave the error away as read; a number
    // too large is only seen at its end, so name its start instead.
    error_at_ = offset > 0 ? offset - 1 : 0;
    constexpr int kNumberOverflow = 406;
    if (e.id == kNumberOverflow && token.size() <= offset) error_at_ = offset - token.size();
    // Keep nlohmann's reason, not its id ("[json.exception.parse_error.101]")
    // nor its idea of the place ("parse error at line 1, column 2: ").
    std::string_view what = e.what();
    if (size_t id_end = what.find("] "); what.starts_with("[json.") && id_end != what.npos) {
      what.remove_prefix(id_end + 2);
    }
    if (what.starts_with("parse error")) {
      if (size_t colon = what.find(": "); colon != what.npos) what.remove_prefix(colon + 2);
    }
    error_ = what;
    return false;
  }

  bool top_not_a_list() const { return top_not_a_list_; }
  size_t error_at() const { return error_at_; }
  const std::string& error() const { return error_; }

 private:
  enum Level : uint8_t { kTop, kEntries, kEntry, kData, kDone };

  bool not_a_list() {
    top_not_a_list_ = true;
    return false;  // stops the parse
  }

  // One value at the current level; `text` is set for strings. Containers
  // come here at their start, as "not a number".
  bool scalar(Number n, std::string* text) {
    if (skip_ > 0) return true;
    switch (level_) {
      case kTop:
        return not_a_list();
      case kEntries:
        pending_ = PendingEntry{};
        pending_.is_list = false;
        finish_entry();
        return true;
      case kEntry:
        switch (pending_.count++) {
          case 0:
            if (text != nullptr) {
              if (*text == kMouseKind) pending_.kind = EntryKind::kMouse;
              if (*text == kKeyKind) pending_.kind = EntryKind::kKey;
              if (*text == kRelativeKind) pending_.kind = EntryKind::kRelative;
            }
            break;
          case 1:
            if (text != nullptr) pending_.message = MessageFromName(*text);
            break;
          case 3:
            pending_.delay = n;
            break;
          default:
            break;
        }
        return true;
      case kData:
        if (pending_.data_count < 3) pending_.data[pending_.data_count] = n;
        ++pending_.data_count;
        return true;
      case kDone:
        return true;
    }
    return true;
  }

  void finish_entry() {
    ReplayEntry e;
    const size_t number = script_.entries.size() + 1;
    if (!pending_.is_list) {
      fault(e, FaultStage::kDelay, number, " is not a list");
      script_.entries.push_back(e);
      return;
    }
    e.kind = pending_.kind;
    e.message = pending_.message;
    if (pending_.count < 4) {
      fault(e, FaultStage::kDelay, number, " has fewer than 4 elements");
      script_.entries.push_back(e);
      return;
    }
    constexpr double kMaxDelay = 2147483647;
    const Number& d = pending_.delay;
    switch (d.type) {
      case Number::kInt:
        if (d.i > static_cast<int64_t>(kMaxDelay)) {
          fault(e, FaultStage::kDelay, number, ": delay (element 3) is too large");
        } else {
          e.delay_ms = static_cast<double>(d.i);
        }
        break;
      case Number::kFloat:
        if (!std::isfinite(d.d) || d.d > kMaxDelay) {
          fault(e, FaultStage::kDelay, number, ": delay (element 3) is too large");
        } else {
          e.delay_ms = d.d;
        }
        break;
      case Number::kHuge:
        fault(e, FaultStage::kDelay, number, ": delay (element 3) is too large");
        break;
      case Number::kAbsent:
      case Number::kNotNumber:
        fault(e, FaultStage::kDelay, number, ": delay (element 3) is not a number");
        break;
    }
    if (e.kind == EntryKind::kRelative) {
      read_relative(e);
    } else if (e.fault == nullptr && e.kind != EntryKind::kOther) {
      check_data(e, number);
    }
    script_.entries.push_back(e);
  }

  // Relative motion is never a fault (a reader of the plain format waits
  // its delay and does nothing else): without two integers it is an entry
  // of another kind.
  void read_relative(ReplayEntry& e) {
    const Number* d = pending_.data;
    auto fits = [](const Number& n) {
      return n.type == Number::kInt && n.i >= std::numeric_limits<int32_t>::min() &&
             n.i <= std::numeric_limits<int32_t>::max();
    };
    if (!pending_.data_is_list || !fits(d[0]) || !fits(d[1])) {
      e.kind = EntryKind::kOther;
      return;
    }
    e.a = static_cast<int32_t>(d[0].i);
    e.b = static_cast<int32_t>(d[1].i);
  }

  void check_data(ReplayEntry& e, size_t number) {
    if (!pending_.data_is_list) {
      fault(e, FaultStage::kReplay, number, ": data (element 2) is not a list");
      return;
    }
    if (e.kind == EntryKind::kMouse) {
      int32_t xy[2];
      for (int k = 0; k < 2; ++k) {
        const Number& n = pending_.data[k];
        const char* problem = nullptr;
        switch (n.type) {
          case Number::kAbsent:
            fault(e, FaultStage::kReplay, number, ": data needs 2 elements");
            return;
          case Number::kInt:
            if (n.i < std::numeric_limits<int32_t>::min() ||
                n.i > std::numeric_limits<int32_t>::max()) {
              problem = " is out of range for a screen coordinate";
            } else {
              xy[k] = static_cast<int32_t>(n.i);
            }
            break;
          case Number::kHuge:
            problem = " is out of range for a screen coordinate";
            break;
          case Number::kFloat:
          case Number::kNotNumber:
            problem = " is not an integer";
            break;
        }
        if (problem != nullptr) {
          fault(e, FaultStage::kReplay, number,
                std::string(": data element ") + static_cast<char>('0' + k) + problem);
          return;
        }
      }
      e.a = xy[0];
      e.b = xy[1];
      // A wheel step's amount: an integer, or nothing (never a fault, as
      // readers that know only x and y ignore the element).
      if (const Number& n = pending_.data[2];
          (e.message == Message::kMouseWheel || e.message == Message::kMouseHWheel) &&
          n.type == Number::kInt && n.i >= std::numeric_limits<int32_t>::min() &&
          n.i <= std::numeric_limits<int32_t>::max()) {
        e.amount = static_cast<int32_t>(n.i);
      }
      return;
    }
    // A key entry needs only the code; the name after it is for people.
    const Number& n = pending_.data[0];
    bool ok = false;
    switch (n.type) {
      case Number::kAbsent:
        fault(e, FaultStage::kReplay, number, ": data needs 1 element");
        return;
      case Number::kNotNumber:
        fault(e, FaultStage::kReplay, number, ": data element 0 is not a number");
        return;
      case Number::kInt:
        ok = n.i >= 0 && n.i <= 255;
        if (ok) e.a = static_cast<int32_t>(n.i);
        break;
      case Number::kFloat:
        ok = n.d >= 0 && n.d <= 255 && n.d == std::floor(n.d);
        if (ok) e.a = static_cast<int32_t>(n.d);
        break;
      case Number::kHuge:
        break;
    }
    if (!ok) {
      fault(e, FaultStage::kReplay, number, ": data element 0 is not a virtual-key code (0-255)");
      return;
    }
    // The key's scan code, when it is one; anything else there is ignored,
    // as readers that know only the code do.
    if (const Number& scan = pending_.data[2];
        scan.type == Number::kInt && scan.i >= 1 && scan.i <= 0xE1FF) {
      e.scan = static_cast<int32_t>(scan.i);
    }
  }

  void fault(ReplayEntry& e, FaultStage stage, size_t number, std::string_view what) {
    std::string text = name_;
    text += ": entry ";
    text += std::to_string(number);
    text += what;
    script_.faults.push_back(std::move(text));
    e.fault = &script_.faults.back();
    e.fault_stage = stage;
  }

  Script& script_;
  const std::string& name_;
  Level level_ = kTop;
  size_t skip_ = 0;  // depth inside a container being skipped
  PendingEntry pending_;
  bool top_not_a_list_ = false;
  size_t error_at_ = 0;  // byte offset
  std::string error_;
};

}  // namespace

Script ParseScript(std::string_view text, const std::string& name) {
  if (text.empty()) throw ScriptError(name + ": the file is empty");
  if (size_t bad = FindInvalidUtf8(text); bad != std::string_view::npos) {
    throw ScriptError(name + ": " + Place(text, bad) + ": invalid UTF-8");
  }
  Script script;
  // No entry takes fewer than ten bytes ("[0,0,0,0],"), so this is room for
  // all in the usual case and the vector never copies itself while growing.
  // Pages past the last entry are never touched and cost no memory.
  script.entries.reserve(text.size() / 10 + 1);
  EntryReader reader(script, name);
  const bool ok = nlohmann::json::sax_parse(text.data(), text.data() + text.size(), &reader,
                                            nlohmann::json::input_format_t::json, /*strict=*/true);
  if (reader.top_not_a_list()) throw ScriptError(name + ": not a list of script entries");
  if (!ok) {
    throw ScriptError(name + ": " + Place(text, reader.error_at()) + ": " + reader.error());
  }
  return script;
}

Script ReadScript(const std::string& path, ScriptFileCheck check) {
  const auto fail = [&](int err) {
    return ScriptError(path + ": cannot read: " + std::strerror(err));
  };
  std::filesystem::path file_path;
  try {
    file_path = Utf8ToPath(path);
  } catch (const std::filesystem::filesystem_error&) {
    throw fail(EILSEQ);  // Windows: a name that is not UTF-8 names no file
  }
  // Only a regular file: a directory fails to read, a FIFO would block and a
  // device such as /dev/zero would never end.
  std::error_code ec;
  const auto kind = std::filesystem::status(file_path, ec).type();
  if (!ec && kind != std::filesystem::file_type::regular) {
    throw ScriptError(
        path + ": not a script file (" +
        (kind == std::filesystem::file_type::directory ? "a folder" : "not a regular file") + ")");
  }
  // Closed on every way out, a throw included.
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(OpenPath(file_path, "rb"),
                                                             &std::fclose);
  std::FILE* f = file.get();
  if (f == nullptr) throw fail(errno);
  if (check == ScriptFileCheck::kUsersOwn) {
    if (const std::string problem = OwnershipProblem(f); !problem.empty()) {
      throw ScriptError(path + ": " + problem + "; not run");
    }
  }
  const auto hint = std::filesystem::file_size(file_path, ec);
  if (!ec && hint > kMaxScriptBytes) {
    throw ScriptError(path + ": too large for a script (over 1 GiB)");
  }
  // One byte more than the size so that the first read already meets end of
  // file; left uninitialised since the read fills it.
  size_t capacity = ec ? 64 * 1024 : static_cast<size_t>(hint) + 1;
  auto buffer = std::make_unique_for_overwrite<char[]>(capacity);
  size_t used = 0;
  while (true) {
    used += std::fread(buffer.get() + used, 1, capacity - used, f);
    if (used < capacity) break;
    if (capacity > kMaxScriptBytes) {  // it kept growing while being read
      throw ScriptError(path + ": too large for a script (over 1 GiB)");
    }
    auto bigger = std::make_unique_for_overwrite<char[]>(capacity * 2);  // the file grew
    std::memcpy(bigger.get(), buffer.get(), used);
    buffer = std::move(bigger);
    capacity *= 2;
  }
  if (std::ferror(f)) throw fail(errno);
  return ParseScript(std::string_view(buffer.get(), used), path);
}

}  // namespace quillimo

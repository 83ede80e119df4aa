// Script entries and the script file: the layout the recorder writes, and the
// reader the players use.
#ifndef QUILLIMO_SCRIPT_SCRIPT_H_
#define QUILLIMO_SCRIPT_SCRIPT_H_

#include <cstdint>
#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quillimo {

// A failure to read a script, or an entry that replay cannot use. The text
// names the file and the place: "scripts/0314_0905.txt: entry 3: data
// element 0 is not an integer".
class ScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One entry as the recorder makes it and WriteScriptText lays it out:
// [kind, message, data, delay]. Data is [a, b] for a mouse entry (x, y) and
// for the mouse's relative motion (dx, dy; kind "ER"), and [a, key_name]
// for a key entry (virtual-key code, name) -- that is, when kind is "EK".
struct ScriptEntry {
  std::string kind;      // "EM", "EK" or "ER"
  std::string message;   // the hook's message name
  int64_t a = 0;         // x, or the virtual-key code
  int64_t b = 0;         // y (mouse entries)
  std::string key_name;  // key entries
  int64_t delay = 0;     // milliseconds since the previous entry
  // A wheel step's amount, written as data element 2 of a mouse entry
  // (where readers that know only x and y ignore it): [x, y, amount].
  std::optional<int64_t> amount;
  // A key's physical identity (platform/scan_codes.h), written as data
  // element 2 of a key entry: [code, name, scan].
  std::optional<int64_t> scan;
  bool operator==(const ScriptEntry&) const = default;
};

// The script text in the recorder's layout: "[]" when empty, otherwise one
// entry a line, pure ASCII, with `newline` as the line ending.
std::string WriteScriptText(const std::vector<ScriptEntry>& entries, const char* newline = "\n");
// One entry as WriteScriptText lays it out, on one line without its ending.
std::string WriteEntry(const ScriptEntry& entry);

// kRelative: "ER" with two integers (any other "ER" is an entry of another
// kind).
enum class EntryKind : uint8_t { kMouse, kKey, kRelative, kOther };
enum class Message : uint8_t {
  kMouseLeftDown,
  kMouseLeftUp,
  kMouseRightDown,
  kMouseRightUp,
  kKeyDown,
  kKeyUp,
  // Replayed as more than a cursor move only when all buttons are asked for.
  kMouseMiddleDown,
  kMouseMiddleUp,
  kMouseX1Down,
  kMouseX1Up,
  kMouseX2Down,
  kMouseX2Up,
  kMouseWheel,
  kMouseHWheel,
  kOther
};
// Where a faulty entry fails: before its pause (its delay is unusable) or
// after it, when it is replayed (an element replay needs is unusable).
enum class FaultStage : uint8_t { kNone, kDelay, kReplay };

// An entry as read, typed for replay. A faulty entry keeps its fault so that
// it fails only when replay reaches it, after the entries before it.
struct ReplayEntry {
  EntryKind kind = EntryKind::kOther;
  Message message = Message::kOther;
  FaultStage fault_stage = FaultStage::kNone;
  int32_t a = 0;  // x, dx, or the virtual-key code (0-255)
  int32_t b = 0;  // y, dy
  // A wheel entry's data element 2, when it is an integer (0 otherwise:
  // a wheel entry without an amount scrolls nothing).
  int32_t amount = 0;
  // A key entry's data element 2 when it is a scan code (1 to 0xE1FF; 0
  // otherwise: the key of the code on the current layout).
  int32_t scan = 0;
  double delay_ms = 0;
  const std::string* fault = nullptr;  // owned by the Script; set with fault_stage
};

// A script read from a file. Move-only: the entries point into `faults`,
// which a move keeps and a copy would not.
struct Script {
  Script() = default;
  Script(Script&&) = default;
  Script& operator=(Script&&) = default;
  Script(const Script&) = delete;
  Script& operator=(const Script&) = delete;

  std::vector<ReplayEntry> entries;
  std::deque<std::string> faults;  // deque: entries point into it
  size_t size() const { return entries.size(); }
};

// The most ReadScript reads (and a recording's journal holds): far beyond
// any recording (a million entries take about 40 MiB), and a bound on the
// memory a wrong file can take.
inline constexpr uintmax_t kMaxScriptBytes = uintmax_t{1} << 30;

// Reads and parses the file at `path` (UTF-8, as every string here). Throws
// ScriptError when the file cannot be read, is empty, is not UTF-8 or not
// JSON (the message gives line and column; a number beyond the range of a
// double counts as not JSON), or its top level is not a list of entries.
// Entries are checked, but a faulty entry is kept with its fault rather than
// failing here. With kUsersOwn (the window's runs) a file that is not the
// user's own (OwnershipProblem: another user's, or writable by others) is
// refused too, judged on the file as opened.
enum class ScriptFileCheck { kAny, kUsersOwn };
Script ReadScript(const std::string& path, ScriptFileCheck check = ScriptFileCheck::kAny);
// The same for text in memory; `name` stands for the file in messages.
Script ParseScript(std::string_view text, const std::string& name);

// Throws the entry's fault if it has one at `stage`.
inline void CheckEntry(const ReplayEntry& entry, FaultStage stage) {
  if (entry.fault_stage == stage && entry.fault != nullptr) throw ScriptError(*entry.fault);
}

}  // namespace quillimo

#endif  // QUILLIMO_SCRIPT_SCRIPT_H_

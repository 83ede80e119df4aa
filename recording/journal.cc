#include "recording/journal.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>

#include "script/library.h"
#include "script/ownership.h"
#include "script/utf8_path.h"
#include "vocabulary/entry_names.h"

namespace quillimo {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kHeader = "quillimo journal 1 ";
// Far longer than any entry the recorder writes (under 100 bytes): a longer
// line is damaged, and is not kept in memory while it is passed over.
constexpr size_t kMaxLineBytes = 64 * 1024;
// How much of a journal is read at a time.
constexpr size_t kChunkBytes = size_t{1} << 20;

// The local time of `t`; false when it has none (a year beyond what the
// calendar holds). Unlike std::localtime, safe on any thread.
bool LocalTime(std::time_t t, std::tm* out) {
#ifdef _WIN32
  return localtime_s(out, &t) == 0;
#else
  return localtime_r(&t, out) != nullptr;
#endif
}

// The header's time: an integer that is a local time.
bool ReadStart(std::string_view text, std::time_t* started) {
  int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  std::tm local{};
  if (!LocalTime(static_cast<std::time_t>(value), &local)) return false;
  *started = static_cast<std::time_t>(value);
  return true;
}

// One element of an entry's data.
struct Element {
  enum Type : uint8_t { kOther, kInt, kString } type = kOther;
  int64_t i = 0;
  std::string_view s;
};

// The entry of these parts, by the rules of its kind; false when they make
// none.
bool MakeEntry(std::string_view kind, std::string_view message, const Element* data, size_t n,
               int64_t delay, ScriptEntry* entry) {
  if (n < 2 || data[0].type != Element::kInt) return false;
  entry->kind.assign(kind);
  entry->message.assign(message);
  entry->delay = delay;
  entry->a = data[0].i;
  if (kind == kKeyKind) {
    if (n > 3 || data[1].type != Element::kString) return false;
    entry->key_name.assign(data[1].s);
    // A physical key's scan code.
    if (n == 3) {
      if (data[2].type != Element::kInt) return false;
      entry->scan = data[2].i;
    }
    return true;
  }
  if (kind == kRelativeKind) {
    if (n != 2 || data[1].type != Element::kInt) return false;
    entry->b = data[1].i;
    return true;
  }
  if (kind != kMouseKind || n > 3 || data[1].type != Element::kInt) return false;
  entry->b = data[1].i;
  if (n == 3) {
    if (data[2].type != Element::kInt) return false;
    entry->amount = data[2].i;
  }
  return true;
}

Element ElementOf(const nlohmann::json& j) {
  if (j.is_number_unsigned()) {
    const uint64_t v = j.get<uint64_t>();
    if (v > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return {};
    return {Element::kInt, static_cast<int64_t>(v), {}};
  }
  if (j.is_number_integer()) return {Element::kInt, j.get<int64_t>(), {}};
  if (j.is_string()) return {Element::kString, 0, j.get_ref<const std::string&>()};
  return {};
}

// One line as JSON, in any layout: an entry, or false.
bool ParseEntry(std::string_view line, ScriptEntry* entry) {
  const nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
  if (!j.is_array() || j.size() != 4 || !j[0].is_string() || !j[1].is_string() ||
      !j[2].is_array() || j[2].size() > 3) {
    return false;
  }
  const Element delay = ElementOf(j[3]);
  if (delay.type != Element::kInt) return false;
  Element data[3];
  for (size_t k = 0; k < j[2].size(); ++k) data[k] = ElementOf(j[2][k]);
  return MakeEntry(j[0].get_ref<const std::string&>(), j[1].get_ref<const std::string&>(), data,
                   j[2].size(), delay.i, entry);
}

// Reads the layout WriteEntry makes, and nothing else, without a JSON
// parser: a journal's lines are in that layout but for a damaged one, and a
// JSON parser takes seconds over a million of them.
class OwnLayout {
 public:
  explicit OwnLayout(std::string_view line) : rest_(line) {}

  bool Entry(ScriptEntry* entry) {
    std::string_view kind, message;
    Element data[3];
    size_t n = 0;
    int64_t delay = 0;
    if (!Take("[") || !String(&kind) || !Take(", ") || !String(&message) || !Take(", [")) {
      return false;
    }
    for (;;) {
      if (n == std::size(data)) return false;
      Element& e = data[n++];
      e.type = !rest_.empty() && rest_[0] == '"' ? Element::kString : Element::kInt;
      if (e.type == Element::kString ? !String(&e.s) : !Int(&e.i)) return false;
      if (Take("], ")) break;
      if (!Take(", ")) return false;
    }
    if (!Int(&delay) || !Take("]") || !rest_.empty()) return false;
    return MakeEntry(kind, message, data, n, delay, entry);
  }

 private:
  bool Take(std::string_view text) {
    if (rest_.substr(0, text.size()) != text) return false;
    rest_.remove_prefix(text.size());
    return true;
  }
  // Printable ASCII without escapes; anything else is for the JSON parser.
  bool String(std::string_view* out) {
    if (!Take("\"")) return false;
    size_t k = 0;
    for (; k < rest_.size() && rest_[k] != '"'; ++k) {
      const unsigned char c = rest_[k];
      if (c < 0x20 || c > 0x7E || c == '\\') return false;
    }
    if (k == rest_.size()) return false;
    *out = rest_.substr(0, k);
    rest_.remove_prefix(k + 1);
    return true;
  }
  bool Int(int64_t* out) {
    const char* begin = rest_.data();
    const auto [end, ec] = std::from_chars(begin, begin + rest_.size(), *out);
    if (ec != std::errc()) return false;
    rest_.remove_prefix(static_cast<size_t>(end - begin));
    return true;
  }

  std::string_view rest_;
};

// One line as an entry. `own` is set when the line is exactly what
// WriteEntry makes of that entry, so that it can be copied as it is. The
// quick reading counts only when writing its entry again gives the line
// back, which rules out what it reads otherwise than JSON would ("007").
bool ReadEntry(std::string_view line, ScriptEntry* entry, bool* own) {
  *own = false;
  if (OwnLayout(line).Entry(entry) && WriteEntry(*entry) == line) {
    *own = true;
    return true;
  }
  *entry = ScriptEntry{};
  return ParseEntry(line, entry);
}

// Splits a journal into lines as its chunks come, keeping only the start of
// a line that a chunk's end cuts, and reads each: the header, then entries,
// each handed to the sink with its line when that is WriteEntry's layout
// (else with an empty one).
class JournalScanner {
 public:
  using Sink = std::function<void(ScriptEntry&&, std::string_view)>;
  JournalScanner(JournalContents& contents, Sink sink)
      : contents_(contents), sink_(std::move(sink)) {}

  void Feed(std::string_view bytes) {
    while (!bytes.empty()) {
      const size_t end = bytes.find('\n');
      if (end == std::string_view::npos) {
        Hold(bytes);
        return;
      }
      const std::string_view piece = bytes.substr(0, end);
      bytes.remove_prefix(end + 1);
      if (partial_.empty() && !overlong_) {
        Line(piece);
        continue;
      }
      Hold(piece);
      if (!overlong_) Line(partial_);
      EndHeld();
    }
  }
  void Finish() {
    if (!partial_.empty() || overlong_) {
      if (!overlong_) Line(partial_);
      EndHeld();
    }
  }

 private:
  // The start of a line, up to a chunk's end (one byte more than the most
  // for its '\r').
  void Hold(std::string_view piece) {
    if (overlong_) return;
    if (partial_.size() + piece.size() > kMaxLineBytes + 1) {
      overlong_ = true;
      partial_.clear();
      partial_.shrink_to_fit();
      return;
    }
    partial_.append(piece);
  }
  void EndHeld() {
    if (overlong_) Damaged();
    overlong_ = false;
    partial_.clear();
  }
  void Damaged() {
    first_ = false;
    ++contents_.damaged_lines;
  }

  void Line(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() > kMaxLineBytes) return Damaged();
    if (first_) {
      first_ = false;
      if (line.substr(0, kHeader.size()) == kHeader) {
        // A header whose time is none (bit rot) is a damaged line.
        contents_.has_header = ReadStart(line.substr(kHeader.size()), &contents_.started);
        if (!contents_.has_header) ++contents_.damaged_lines;
        return;
      }
    }
    if (line.empty()) return;
    ScriptEntry entry;
    bool own = false;
    if (ReadEntry(line, &entry, &own)) {
      sink_(std::move(entry), own ? line : std::string_view());
    } else {
      ++contents_.damaged_lines;
    }
  }

  JournalContents& contents_;
  Sink sink_;
  std::string partial_;
  bool overlong_ = false;  // the line held is too long: passed over to its end
  bool first_ = true;
};

}  // namespace

Journal::Journal(const std::string& path, std::time_t started) : path_(path), file_(path) {
  try {
    file_.Append(std::string(kHeader) + std::to_string(static_cast<int64_t>(started)) + "\n");
  } catch (const std::exception&) {
    // No journal rather than a stub of one (a full disk).
    file_.Close();
    std::error_code ec;
    std::filesystem::remove(Utf8ToPath(path_), ec);
    throw;
  }
  writer_ = std::thread([this] { WriterMain(); });
}

Journal::~Journal() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  if (writer_.joinable()) writer_.join();
}

void Journal::Add(const ScriptEntry& entry) {
  std::string line = WriteEntry(entry);
  line += '\n';
  std::lock_guard lock(mutex_);
  pending_ += line;
}

void Journal::Remove() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
    pending_.clear();
  }
  wake_.notify_all();
  if (writer_.joinable()) writer_.join();
  // Removed while still open, and so held: a start elsewhere never takes a
  // saved recording's journal for one left behind.
  std::error_code ec;
  std::filesystem::remove(Utf8ToPath(path_), ec);
  file_.Close();
  if (ec) std::cerr << path_ << ": cannot remove the journal: " << ec.message() << std::endl;
}

size_t Journal::Finish() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  if (writer_.joinable()) writer_.join();
  return unwritten_.load();
}

std::string Journal::failure() const {
  std::lock_guard lock(mutex_);
  return failure_;
}

void Journal::WriterMain() {
  using Clock = std::chrono::steady_clock;
  Clock::time_point synced = Clock::now();
  bool unsynced = true;  // the header
  // What is to be written next, in order: what a failed write left over,
  // then what came since.
  std::string backlog;
  // What the file holds: the header, written before this thread began.
  std::error_code size_error;
  uint64_t file_size = std::filesystem::file_size(Utf8ToPath(path_), size_error);
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait_for(lock, std::chrono::milliseconds(kJournalWriteMs), [this] { return stop_; });
    if (backlog.empty()) {
      backlog.swap(pending_);
    } else {
      backlog += pending_;
      pending_.clear();
    }
    const bool stopping = stop_;
    lock.unlock();
    std::string failure;
    try {
      if (!backlog.empty()) {
        file_.Append(backlog);
        file_size += backlog.size();
        backlog.clear();
        unsynced = true;
      }
      if (unsynced &&
          (stopping || Clock::now() - synced >= std::chrono::milliseconds(kJournalSyncMs))) {
        file_.Sync();
        synced = Clock::now();
        unsynced = false;
      }
    } catch (const std::exception& e) {
      failure = e.what();
      // A full disk may have taken the first part of it: the rest goes next
      // time, so that the line it cut ends as it began.
      std::error_code ec;
      const uint64_t size = std::filesystem::file_size(Utf8ToPath(path_), ec);
      if (!ec && !size_error && size > file_size) {
        const uint64_t taken = std::min<uint64_t>(size - file_size, backlog.size());
        backlog.erase(0, static_cast<size_t>(taken));
        file_size += taken;
      }
    }
    unwritten_.store(static_cast<size_t>(std::count(backlog.begin(), backlog.end(), '\n')));
    lock.lock();
    if (!failure.empty()) {
      // The recording goes on in memory and is saved at its stop as ever;
      // only the guard against a kill lags behind until there is room.
      if (failure_.empty()) std::cerr << "the recording's journal: " << failure << std::endl;
      failure_ = failure;
    }
    if (stopping) return;
  }
}

JournalContents ReadJournal(std::string_view text) {
  JournalContents contents;
  JournalScanner scanner(contents, [&contents](ScriptEntry&& entry, std::string_view) {
    contents.entries.push_back(std::move(entry));
  });
  scanner.Feed(text);
  scanner.Finish();
  return contents;
}

Recovery RecoverJournal(const std::string& folder, const std::vector<std::string>& listed) {
  const fs::path dir = Utf8ToPath(folder);
  const std::string journal = PathToUtf8(dir / kJournalName);
  const auto cannot = [&journal](const std::string& why) {
    return journal + ": the recording left behind cannot be recovered (" + why +
           "); the journal stays";
  };
  Recovery recovery;
  // Not a FIFO (which would block), a device or a link (/dev/zero, which
  // would never end), a folder (which must not go): only a regular file, and
  // not while its recording writes it.
  HeldFile file(journal);
  switch (file.state()) {
    case HeldFile::State::kMissing:
      return {};
    case HeldFile::State::kInUse:
      recovery.problem = journal + ": a recording under way in another window; left alone";
      return recovery;
    case HeldFile::State::kRefused:
      recovery.problem = cannot(file.problem());
      return recovery;
    case HeldFile::State::kHeld:
      break;
  }
  // Another user's file (left from a time the folder was open to others)
  // is not taken for a recording of this user's.
  if (const std::string foreign = OwnershipProblem(dir / kJournalName); !foreign.empty()) {
    recovery.problem = cannot(foreign);
    return recovery;
  }
  const std::string too_large = "too large for a journal (over 1 GiB)";
  if (file.size() > kMaxScriptBytes) {
    recovery.problem = cannot(too_large);
    return recovery;
  }
  try {
    // The script is made as the journal is read, a chunk at a time: its
    // text is the only copy of the recording in memory. WriteScriptText's
    // layout, with the journal's lines as they are when they are
    // WriteEntry's.
    const std::string_view newline = NativeNewline();
    std::string script;
    script.reserve(file.size() + file.size() / 8 + 16);
    size_t count = 0;
    JournalContents contents;
    JournalScanner scanner(contents, [&](ScriptEntry&& entry, std::string_view line) {
      script += count++ == 0 ? "[" : ", ";
      script += newline;
      script += ' ';
      if (line.empty()) {
        script += WriteEntry(entry);
      } else {
        script += line;
      }
    });
    const auto chunk = std::make_unique_for_overwrite<char[]>(kChunkBytes);
    uint64_t total = 0;
    while (const size_t n = file.Read(chunk.get(), kChunkBytes)) {
      total += n;
      if (total > kMaxScriptBytes) throw std::runtime_error(too_large);  // it grew
      scanner.Feed(std::string_view(chunk.get(), n));
    }
    scanner.Finish();
    if (count == 0 && contents.damaged_lines == 0) {
      // Killed before anything was recorded.
      try {
        file.Remove();
      } catch (const std::exception& e) {
        recovery.problem = e.what();
      }
      return recovery;
    }
    const std::time_t started = contents.has_header ? contents.started : std::time(nullptr);
    std::tm local{};
    LocalTime(started, &local);
    // A name whose script or kept journal is there is taken.
    const auto taken = [&dir](const std::string& candidate) {
      std::error_code ec;
      return fs::exists(fs::symlink_status(dir / Utf8ToPath(candidate), ec)) ||
             fs::exists(fs::symlink_status(dir / Utf8ToPath(candidate + ".journal"), ec));
    };
    // Keeps the journal beside the scripts as NAME.journal (never over a
    // file of that name), or where it is; what it is kept as.
    const auto keep = [&](const std::string& name) -> std::string {
      try {
        file.Rename(PathToUtf8(dir / Utf8ToPath(name + ".journal")));
        return name + ".journal";
      } catch (const std::exception& e) {
        std::cerr << e.what() << std::endl;
        return kJournalName;
      }
    };
    if (count == 0) {
      // Nothing whole in it (zeros, as a power loss can leave): no script,
      // but nothing is thrown away.
      const std::string kept = keep(NewScriptName(local, listed, taken));
      recovery.problem =
          "the recording's journal is damaged: nothing in it could be read; it is kept as " + kept;
      return recovery;
    }
    script += newline;
    script += ']';
    for (int attempt = 1; recovery.name.empty(); ++attempt) {
      const std::string name = NewScriptName(local, listed, taken);
      try {
        SaveNewFile(PathToUtf8(dir / Utf8ToPath(name)), script);
        recovery.name = name;
      } catch (const FileExistsError&) {
        if (attempt == 100) throw;
      }
    }
    if (contents.damaged_lines == 0) {
      try {
        file.Remove();
      } catch (const std::exception& e) {
        recovery.problem = e.what();
      }
      return recovery;
    }
    const std::string kept = keep(recovery.name);
    recovery.problem = std::to_string(contents.damaged_lines) +
                       (contents.damaged_lines == 1 ? " line" : " lines") +
                       " of the journal could not be read; it is kept as " + kept;
  } catch (const std::exception& e) {
    recovery.problem = cannot(e.what());
  }
  return recovery;
}

}  // namespace quillimo

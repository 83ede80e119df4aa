// A recording's journal: every entry, as it is recorded, also in a file
// beside the scripts, so that a recording survives the program being killed
// (at most the last kJournalWriteMs lost) or the machine losing power (at
// most the last kJournalSyncMs). A normal stop removes it; the next start
// turns one left behind into a script.
#ifndef QUILLIMO_RECORDING_JOURNAL_H_
#define QUILLIMO_RECORDING_JOURNAL_H_

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "script/save.h"
#include "script/script.h"

namespace quillimo {

// In the scripts folder; not a ".txt", so never listed as a script.
inline constexpr char kJournalName[] = ".recording.journal";
inline constexpr int kJournalWriteMs = 100;
inline constexpr int kJournalSyncMs = 1000;

// Writes on a thread of its own: the GUI thread only hands entries over.
class Journal {
 public:
  // Makes the file at `path` (owner-only) for a recording begun at
  // `started`. Throws FileExistsError when one is there, std::runtime_error
  // on any other failure.
  Journal(const std::string& path, std::time_t started);
  // Writes what is pending; the file stays (the recording was not saved).
  ~Journal();
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;

  void Add(const ScriptEntry& entry);
  // The recording is saved: the journal goes.
  void Remove();
  // Writes what is pending one last time and stops writing; the file stays.
  // Returns how many entries are still not in it.
  size_t Finish();

  // Entries handed over that are not in the file because writing failed (a
  // full disk). They are written, in order, as soon as a write succeeds
  // again; none is dropped and no line is left cut short, so the file always
  // holds a whole prefix of the recording. Any thread.
  size_t unwritten() const { return unwritten_.load(); }
  // Why the last write failed ("" when none has).
  std::string failure() const;
  const std::string& path() const { return path_; }

 private:
  void WriterMain();

  std::string path_;
  AppendFile file_;
  mutable std::mutex mutex_;  // guards the members below
  std::condition_variable wake_;
  std::string pending_;
  bool stop_ = false;
  std::string failure_;  // the last write that failed; the first is said once
  std::atomic<size_t> unwritten_{0};
  std::thread writer_;
};

// What a journal holds: the recording's start and every entry that is whole.
struct JournalContents {
  bool has_header = false;
  std::time_t started = 0;
  std::vector<ScriptEntry> entries;
  // Lines that are not a whole entry (a write cut short by the kill, or a
  // damaged file); the entries around them are kept.
  size_t damaged_lines = 0;
};
JournalContents ReadJournal(std::string_view text);

// What the start made of a journal left behind in the scripts folder.
struct Recovery {
  std::string name;     // the script it became ("" when none)
  std::string problem;  // what was wrong, and where the journal is then kept
};
// Turns the journal in `folder` (UTF-8) into a script named by the usual
// rule for the time its recording began, beside the `listed` names. A
// journal read whole is removed; one with damaged lines stays, renamed to
// the script's name and ".journal", so that nothing is lost silently; one
// that cannot be turned into a script stays where it is.
Recovery RecoverJournal(const std::string& folder, const std::vector<std::string>& listed);

}  // namespace quillimo

#endif  // QUILLIMO_RECORDING_JOURNAL_H_

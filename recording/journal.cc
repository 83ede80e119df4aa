#include "recording/journal.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "script/entry_names.h"
#include "script/library.h"
#include "script/utf8_path.h"

namespace quillimo {
namespace {

constexpr std::string_view kHeader = "quillimo journal 1 ";

// One line as write_entry made it, or nothing when it is not a whole entry.
bool ParseEntry(std::string_view line, ScriptEntry* entry) {
  const nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
  if (!j.is_array() || j.size() != 4 || !j[0].is_string() || !j[1].is_string() ||
      !j[2].is_array() || !j[3].is_number_integer()) {
    return false;
  }
  const nlohmann::json& data = j[2];
  entry->kind = j[0].get<std::string>();
  entry->message = j[1].get<std::string>();
  entry->delay = j[3].get<int64_t>();
  if (data.size() < 2 || !data[0].is_number_integer()) return false;
  entry->a = data[0].get<int64_t>();
  if (entry->kind == kKeyKind) {
    if (data.size() > 3 || !data[1].is_string()) return false;
    entry->key_name = data[1].get<std::string>();
    // A physical key's scan code.
    if (data.size() == 3) {
      if (!data[2].is_number_integer()) return false;
      entry->scan = data[2].get<int64_t>();
    }
    return true;
  }
  if (entry->kind == kRelativeKind) {
    if (data.size() != 2 || !data[1].is_number_integer()) return false;
    entry->b = data[1].get<int64_t>();
    return true;
  }
  if (entry->kind != kMouseKind || data.size() > 3 || !data[1].is_number_integer()) return false;
  entry->b = data[1].get<int64_t>();
  if (data.size() == 3) {
    if (!data[2].is_number_integer()) return false;
    entry->amount = data[2].get<int64_t>();
  }
  return true;
}

}  // namespace

Journal::Journal(const std::string& path, std::time_t started) : path_(path), file_(path) {
  try {
    file_.Append(std::string(kHeader) + std::to_string(static_cast<int64_t>(started)) + "\n");
  } catch (const std::exception&) {
    // No journal rather than a stub of one (a full disk).
    file_.Close();
    std::error_code ec;
    std::filesystem::remove(utf8_to_path(path_), ec);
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
  std::string line = write_entry(entry);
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
  file_.Close();
  std::error_code ec;
  std::filesystem::remove(utf8_to_path(path_), ec);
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
  uint64_t file_size = std::filesystem::file_size(utf8_to_path(path_), size_error);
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
      const uint64_t size = std::filesystem::file_size(utf8_to_path(path_), ec);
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

JournalContents read_journal(std::string_view text) {
  JournalContents contents;
  bool first = true;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (first) {
      first = false;
      if (line.substr(0, kHeader.size()) == kHeader) {
        const std::string number(line.substr(kHeader.size()));
        try {
          size_t used = 0;
          contents.started = static_cast<std::time_t>(std::stoll(number, &used));
          contents.has_header = used == number.size();
        } catch (const std::exception&) {
        }
        if (contents.has_header) continue;
      }
    }
    if (line.empty()) continue;
    ScriptEntry entry;
    if (ParseEntry(line, &entry)) {
      contents.entries.push_back(std::move(entry));
    } else {
      ++contents.damaged_lines;
    }
  }
  return contents;
}

Recovery recover_journal(const std::string& folder, const std::vector<std::string>& listed) {
  namespace fs = std::filesystem;
  const fs::path dir = utf8_to_path(folder);
  const fs::path journal = dir / kJournalName;
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(journal, ec))) return {};
  Recovery recovery;
  try {
    std::ostringstream text;
    {
      // Closed before the journal is removed or renamed (Windows does
      // neither to an open file).
      std::ifstream in(journal, std::ios::binary);
      text << in.rdbuf();
      if (!in) throw std::runtime_error("cannot read it");
    }
    const JournalContents contents = read_journal(text.str());
    if (contents.entries.empty() && contents.damaged_lines == 0) {
      // Killed before anything was recorded.
      fs::remove(journal, ec);
      return {};
    }
    const std::time_t started = contents.has_header ? contents.started : std::time(nullptr);
    const std::tm local = *std::localtime(&started);
    const std::string script =
        write_script({contents.entries.begin(), contents.entries.end()}, native_newline());
    for (int attempt = 1; recovery.name.empty(); ++attempt) {
      const std::string name = new_script_name(local, listed, [&](const std::string& candidate) {
        std::error_code exists;
        return fs::exists(fs::symlink_status(dir / utf8_to_path(candidate), exists));
      });
      try {
        save_new_file(path_to_utf8(dir / utf8_to_path(name)), script);
        recovery.name = name;
      } catch (const FileExistsError&) {
        if (attempt == 100) throw;
      }
    }
    if (contents.damaged_lines == 0) {
      fs::remove(journal, ec);
      return recovery;
    }
    const std::string kept = recovery.name + ".journal";
    fs::rename(journal, dir / utf8_to_path(kept), ec);
    recovery.problem = std::to_string(contents.damaged_lines) +
                       (contents.damaged_lines == 1 ? " line" : " lines") +
                       " of the journal could not be read; it is kept as " +
                       (ec ? std::string(kJournalName) : kept);
  } catch (const std::exception& e) {
    recovery.problem = path_to_utf8(journal) + ": the recording left behind cannot be recovered (" +
                       e.what() + "); the journal stays";
  }
  return recovery;
}

}  // namespace quillimo

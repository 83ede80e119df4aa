// Script file throughput: WriteScriptText and ReadScript on recordings of
// 10^3 to 10^6 entries, and the peak memory of a read, side by side with
// Python's json.load on the same file and with the recovery of the same
// entries from a recording's journal. Prints a table; asserts nothing.
//
//   script_io_bench              run everything
//   script_io_bench --read F     (internal) read F once and exit, for a clean
//                                measurement of time and peak memory
//   script_io_bench --recover D  (internal) recover the journal in folder D
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "recording/journal.h"
#include "script/script.h"

namespace quillimo {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// A recording as the recorder makes one: clicks at screen positions and
// typed keys, each a down/up pair, with human-scale pauses.
std::vector<ScriptEntry> MakeRecording(size_t n) {
  static const char* const kKeys[][2] = {{"65", "A"},         {"83", "S"},     {"13", "Return"},
                                         {"160", "Lshift"},   {"32", "space"}, {"8", "Back"},
                                         {"162", "Lcontrol"}, {"49", "1"}};
  std::mt19937 rng(42);
  std::vector<ScriptEntry> entries;
  entries.reserve(n);
  while (entries.size() < n) {
    const int64_t delay = std::uniform_int_distribution<int64_t>(0, 3000)(rng);
    const int64_t hold = std::uniform_int_distribution<int64_t>(30, 200)(rng);
    if (rng() % 3 == 0) {
      const int64_t x = std::uniform_int_distribution<int64_t>(0, 2559)(rng);
      const int64_t y = std::uniform_int_distribution<int64_t>(0, 1439)(rng);
      const std::string side = rng() % 4 == 0 ? "right" : "left";
      entries.push_back({"EM", "mouse " + side + " down", x, y, "", delay});
      entries.push_back({"EM", "mouse " + side + " up", x, y, "", hold});
    } else {
      const auto& k = kKeys[rng() % std::size(kKeys)];
      entries.push_back({"EK", "key down", std::stoll(k[0]), 0, k[1], delay});
      entries.push_back({"EK", "key up", std::stoll(k[0]), 0, k[1], hold});
    }
  }
  entries.resize(n);
  return entries;
}

void WriteTextFile(const std::string& path, const std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) throw std::runtime_error(path + ": cannot write");
  const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  if (std::fclose(f) != 0 || !ok) throw std::runtime_error(path + ": cannot write");
}

struct ProcessFigures {
  double seconds;
  double peak_mib;
};

// Starts programs for measurement from a small helper forked while this
// process was still small: a child's peak memory counts what it inherited
// before exec, so forking the bench itself after it built a million entries
// would charge them to the child.
class Launcher {
 public:
  Launcher() {
    if (pipe(request_) != 0 || pipe(reply_) != 0) throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      close(request_[1]);
      close(reply_[0]);
      serve();
      _exit(0);
    }
    close(request_[0]);
    close(reply_[1]);
  }
  ~Launcher() {
    close(request_[1]);  // end of requests: the helper exits
    close(reply_[0]);
    waitpid(pid_, nullptr, 0);
  }

  // Runs argv as a fresh process; its wall time and peak resident memory
  // (the kernel's high-water mark, as /usr/bin/time reports it).
  ProcessFigures run(const std::vector<std::string>& argv) {
    std::string message;
    for (const std::string& a : argv) message += a + '\0';
    const uint32_t size = message.size();
    write_all(request_[1], &size, sizeof size);
    write_all(request_[1], message.data(), size);
    Reply r;
    read_all(reply_[0], &r, sizeof r);
    if (r.status != 0)
      throw std::runtime_error(argv[0] + " failed: status " + std::to_string(r.status));
    return {r.seconds, r.maxrss_kib / 1024.0};
  }

 private:
  struct Reply {
    int status;
    double seconds;
    long maxrss_kib;
  };

  static void write_all(int fd, const void* data, size_t n) {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
      const ssize_t k = write(fd, p, n);
      if (k <= 0) throw std::runtime_error("pipe write failed");
      p += k;
      n -= k;
    }
  }
  static bool read_all(int fd, void* data, size_t n) {
    char* p = static_cast<char*>(data);
    while (n > 0) {
      const ssize_t k = read(fd, p, n);
      if (k <= 0) return false;
      p += k;
      n -= k;
    }
    return true;
  }

  void serve() {
    uint32_t size;
    while (read_all(request_[0], &size, sizeof size)) {
      std::string message(size, '\0');
      if (!read_all(request_[0], message.data(), size)) return;
      std::vector<char*> args;
      for (size_t at = 0; at < message.size(); at += std::strlen(&message[at]) + 1) {
        args.push_back(&message[at]);
      }
      args.push_back(nullptr);
      const auto start = Clock::now();
      Reply r{-1, 0, 0};
      const pid_t pid = fork();
      if (pid == 0) {
        close(request_[0]);
        close(reply_[1]);
        execvp(args[0], args.data());
        _exit(127);
      }
      rusage usage{};
      int status = 0;
      if (pid > 0 && wait4(pid, &status, 0, &usage) == pid) {
        r.seconds = SecondsSince(start);
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        r.maxrss_kib = usage.ru_maxrss;  // KiB on Linux
      }
      write_all(reply_[1], &r, sizeof r);
    }
  }

  int request_[2];
  int reply_[2];
  pid_t pid_;
};

// The journal a recording of `entries` leaves when its window is killed.
void WriteJournal(const std::string& path, const std::vector<ScriptEntry>& entries) {
  std::string text = "quillimo journal 1 1700000000\n";
  for (const ScriptEntry& e : entries) {
    text += WriteEntry(e);
    text += '\n';
  }
  WriteTextFile(path, text);
}

ProcessFigures BestProcess(Launcher& launcher, const std::vector<std::string>& argv, int runs) {
  ProcessFigures best{1e300, 1e300};
  for (int i = 0; i < runs; ++i) {
    const ProcessFigures f = launcher.run(argv);
    best.seconds = std::min(best.seconds, f.seconds);
    best.peak_mib = std::min(best.peak_mib, f.peak_mib);
  }
  return best;
}

template <typename F>
double BestOf(int runs, F&& f) {
  double best = 1e300;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    f();
    best = std::min(best, SecondsSince(start));
  }
  return best;
}

// The interpreter itself, not a version manager's wrapper script in front of
// it, whose start-up would be charged to json.load. Empty if there is none.
std::string FindPython() {
  std::FILE* p = popen("python3 -c 'import sys; print(sys.executable)' 2>/dev/null", "r");
  if (p == nullptr) return "";
  char line[4096] = "";
  const bool got = std::fgets(line, sizeof line, p) != nullptr;
  pclose(p);
  std::string path = got ? line : "";
  while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
  return path;
}

int RunAll(const std::string& self, Launcher& launcher) {
  constexpr int kRuns = 3;
  const fs::path dir =
      fs::temp_directory_path() / ("quillimo_script_bench_" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::string big_file;
  std::vector<ScriptEntry> big_recording;
  size_t volatile sink = 0;

  std::printf("script file throughput (best of %d; in-process times)\n\n", kRuns);
  std::printf("%9s %9s %10s %9s %10s %9s %10s %11s\n", "entries", "MiB", "write s", "MiB/s",
              "read s", "MiB/s", "read MiB", "bytes/entry");
  for (size_t n : {size_t{1000}, size_t{10000}, size_t{100000}, size_t{1000000}}) {
    const std::vector<ScriptEntry> entries = MakeRecording(n);
    const std::string path = (dir / ("script_" + std::to_string(n) + ".txt")).string();
    std::string text;
    const double write_s = BestOf(kRuns, [&] {
      text = WriteScriptText(entries);
      WriteTextFile(path, text);
    });
    const double mib = text.size() / (1024.0 * 1024.0);
    const double read_s = BestOf(kRuns, [&] { sink = sink + ReadScript(path).size(); });
    const ProcessFigures peak = launcher.run({self, "--read", path});
    std::printf("%9zu %9.2f %10.4f %9.1f %10.4f %9.1f %10.1f %11.1f\n", n, mib, write_s,
                mib / write_s, read_s, mib / read_s, peak.peak_mib,
                static_cast<double>(text.size()) / n);
    if (n == 1000000) {
      big_file = path;
      big_recording = entries;
    }
  }

  std::printf("\nreading the 10^6-entry file in a fresh process (best of %d):\n\n", kRuns);
  const ProcessFigures idle = BestProcess(launcher, {self, "--idle"}, kRuns);
  const ProcessFigures ours = BestProcess(launcher, {self, "--read", big_file}, kRuns);
  std::printf("%-44s %9s %10s\n", "", "time s", "peak MiB");
  std::printf("%-44s %9.3f %10.1f\n", "script_io_bench --idle (process baseline)", idle.seconds,
              idle.peak_mib);
  std::printf("%-44s %9.3f %10.1f\n", "read_script", ours.seconds, ours.peak_mib);
  {
    // The same entries as a killed recording's journal, recovered into a
    // script as a start does; a fresh link to the journal for each run,
    // since recovering it removes it.
    const fs::path journal = dir / "journal";
    WriteJournal(journal.string(), big_recording);
    big_recording.clear();
    big_recording.shrink_to_fit();
    const fs::path folder = dir / "recover";
    ProcessFigures best{1e300, 1e300};
    for (int i = 0; i < kRuns; ++i) {
      fs::remove_all(folder);
      fs::create_directories(folder);
      fs::create_hard_link(journal, folder / kJournalName);
      const ProcessFigures f = launcher.run({self, "--recover", folder.string()});
      best.seconds = std::min(best.seconds, f.seconds);
      best.peak_mib = std::min(best.peak_mib, f.peak_mib);
    }
    std::printf("%-44s %9.3f %10.1f\n", "recover_journal (the same entries)", best.seconds,
                best.peak_mib);
  }
  const std::string python = FindPython();
  if (!python.empty()) {
    std::printf("(python: %s)\n", python.c_str());
    const ProcessFigures py_idle = BestProcess(launcher, {python, "-c", "import json"}, kRuns);
    const ProcessFigures py = BestProcess(
        launcher, {python, "-c", "import json, sys; json.load(open(sys.argv[1]))", big_file},
        kRuns);
    std::printf("%-44s %9.3f %10.1f\n", "python3 -c 'import json' (process baseline)",
                py_idle.seconds, py_idle.peak_mib);
    std::printf("%-44s %9.3f %10.1f\n", "python3 json.load", py.seconds, py.peak_mib);
    std::printf(
        "\nratio read_script / json.load: time %.3f (goal <= 0.333), peak memory %.3f "
        "(goal <= 0.5)\n",
        ours.seconds / py.seconds, ours.peak_mib / py.peak_mib);
  } else {
    std::printf("\npython3 not found: no comparison\n");
  }
  fs::remove_all(dir);
  return 0;
}

}  // namespace
}  // namespace quillimo

int main(int argc, char** argv) {
  try {
    if (argc == 3 && std::strcmp(argv[1], "--read") == 0) {
      const quillimo::Script s = quillimo::ReadScript(argv[2]);
      return s.size() > 0 ? 0 : 1;
    }
    if (argc == 3 && std::strcmp(argv[1], "--recover") == 0) {
      const quillimo::Recovery r = quillimo::RecoverJournal(argv[2], {});
      if (!r.problem.empty()) std::fprintf(stderr, "%s\n", r.problem.c_str());
      return !r.name.empty() && r.problem.empty() ? 0 : 1;
    }
    if (argc == 2 && std::strcmp(argv[1], "--idle") == 0) return 0;
    quillimo::Launcher launcher;  // first, while this process is small
    return quillimo::RunAll(std::filesystem::read_symlink("/proc/self/exe").string(), launcher);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}

// An hour of recording with mouse movement on, at the rate of a 1000 Hz mouse:
// 3.6 million move events plus the clicks, drags, wheel steps and keys of a
// simulated user, fed through the real Recorder (fake hook facility, fake
// cursor) on this thread as the GUI thread. Beside it, in the same run, the
// same hour with movement off, with every move kept (no thinning), and with
// the recording's journal written as it goes. Prints
// entries kept, file size, stop-and-save and read times, the cost per event
// and whether anything was lost; with DISPLAY set, also the cost of the real
// X11 cursor read that each sampled move makes. Never passes or fails.
//
//   recording_hour_bench [SECONDS]        (default 3600)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fake/fake_platform.h"
#include "platform/hooks.h"
#include "platform/input.h"
#include "platform/keys.h"
#include "recording/journal.h"
#include "recording/recorder.h"
#include "script/save.h"
#include "script/script.h"
#include "state/run_state.h"

namespace {

using namespace quillimo;
using Steady = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr int kScreenW = 1920;
constexpr int kScreenH = 1080;
constexpr uint32_t kStartMs = 1000000;  // the hook time the hour starts at
constexpr uint32_t kSeed = 20261216;    // the same user in every run
// The run with the real X11 cursor read pays a round trip a sample: a
// stretch of the hour is enough to measure it.
constexpr int kRealReadSeconds = 600;

double Seconds(Steady::duration d) { return std::chrono::duration<double>(d).count(); }

// A button, wheel step or key at a millisecond of the hour.
struct Press {
  int64_t at;
  const char* name;
  int vk;  // 0: a mouse event
  int wheel;
};

// The simulated user. The sensor reports every millisecond, also while the
// pointer stands still (a hand resting on a jittery sensor: the pointer does
// not move), which is the most the recorder can be sent. Between reports the
// pointer goes from target to target along gently curved lines with a
// minimum-jerk speed profile (slow at both ends, as a hand moves), and stops
// there to click, double-click, drag, scroll or type, or just rests.
class User {
 public:
  explicit User(uint32_t seed) : rng_(seed) {}

  // The pointer at millisecond `ms` (called once a millisecond, in order),
  // and the presses due then appended to `out`.
  Point At(int64_t ms, std::vector<Press>* out) {
    while (segments_.empty() || ms >= segments_.front().end) {
      if (!segments_.empty()) {
        point_ = segments_.front().to;
        segments_.pop_front();
      }
      if (segments_.empty()) Plan();
    }
    const Segment& s = segments_.front();
    if (s.still) {
      moving_now_ = false;
    } else {
      moving_now_ = true;
      const double t = static_cast<double>(ms - s.start) / static_cast<double>(s.end - s.start);
      const double p = t * t * t * (10 - 15 * t + 6 * t * t);  // minimum jerk
      const double q = 1 - p;
      point_ = {
          static_cast<int>(std::lround(q * q * s.from_x + 2 * q * p * s.ctrl_x + p * p * s.to.x)),
          static_cast<int>(std::lround(q * q * s.from_y + 2 * q * p * s.ctrl_y + p * p * s.to.y))};
    }
    while (!presses_.empty() && presses_.front().at <= ms) {
      out->push_back(presses_.front());
      presses_.pop_front();
    }
    return point_;
  }
  bool moving() const { return moving_now_; }

  int clicks = 0, double_clicks = 0, drags = 0, right_clicks = 0, scrolls = 0, typed = 0;
  int64_t moves = 0;

 private:
  struct Segment {
    int64_t start, end;
    bool still;
    double from_x, from_y, ctrl_x, ctrl_y;
    Point to;
  };

  int Uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  double Real() { return std::uniform_real_distribution<double>(0, 1)(rng_); }

  void Still(int ms) {
    segments_.push_back({plan_end_, plan_end_ + ms, true, 0, 0, 0, 0, plan_point_});
    plan_end_ += ms;
  }
  void MoveTo(Point to) {
    const double dx = to.x - plan_point_.x, dy = to.y - plan_point_.y;
    const double dist = std::hypot(dx, dy);
    // Fitts-like: longer reaches take longer, but not in proportion.
    const int ms = static_cast<int>(200 + 150 * std::log2(1 + dist / 20));
    const double bend = (Real() - 0.5) * 0.5;  // the curve's bulge, a share of the distance
    const double mx = (plan_point_.x + to.x) / 2.0 - dy * bend;
    const double my = (plan_point_.y + to.y) / 2.0 + dx * bend;
    segments_.push_back({plan_end_, plan_end_ + ms, false, static_cast<double>(plan_point_.x),
                         static_cast<double>(plan_point_.y), mx, my, to});
    plan_end_ += ms;
    plan_point_ = to;
    ++moves;
  }
  Point Target() {
    // Mostly near where the pointer is (the next control), sometimes across
    // the screen.
    const int reach = Real() < 0.7 ? 250 : 1500;
    return {std::clamp(plan_point_.x + Uniform(-reach, reach), 0, kScreenW - 1),
            std::clamp(plan_point_.y + Uniform(-reach, reach), 0, kScreenH - 1)};
  }
  void Add(int after_ms, const char* name, int vk = 0, int wheel = 0) {
    Still(after_ms);
    presses_.push_back({plan_end_, name, vk, wheel});
  }
  void Click(const char* down, const char* up) {
    Add(Uniform(80, 300), down);  // aiming
    Add(Uniform(70, 130), up);
  }

  void Plan() {
    if (segments_.empty() && plan_end_ == 0) plan_point_ = point_ = {kScreenW / 2, kScreenH / 2};
    MoveTo(Target());
    const double r = Real();
    if (r < 0.50) {
      Click(kMouseLeftDown, kMouseLeftUp);
      ++clicks;
      if (Real() < 0.2) {
        Add(Uniform(60, 120), kMouseLeftDown);
        Add(Uniform(60, 110), kMouseLeftUp);
        ++double_clicks;
      }
    } else if (r < 0.62) {
      Add(Uniform(80, 250), kMouseLeftDown);
      Still(Uniform(80, 200));
      MoveTo(Target());
      Add(Uniform(60, 200), kMouseLeftUp);
      ++drags;
    } else if (r < 0.67) {
      Click(kMouseRightDown, kMouseRightUp);
      ++right_clicks;
    } else if (r < 0.75) {
      for (int n = Uniform(2, 12); n > 0; --n) Add(Uniform(30, 120), kMouseWheel, 0, 120);
      ++scrolls;
    } else if (r < 0.85) {
      Still(Uniform(300, 800));  // the hand goes to the keyboard
      for (int n = Uniform(3, 40); n > 0; --n) {
        const int vk = 'A' + Uniform(0, 25);
        Add(Uniform(60, 250), kKeyDown, vk);
        Add(Uniform(50, 120), kKeyUp, vk);
        ++typed;
      }
    }
    // A rest: mostly short, now and then a long look at the screen.
    Still(Real() < 0.04 ? Uniform(3000, 20000) : Uniform(150, 1200));
  }

  std::mt19937 rng_;
  std::deque<Segment> segments_;
  std::deque<Press> presses_;
  int64_t plan_end_ = 0;
  Point plan_point_;
  Point point_;
  bool moving_now_ = false;
};

// The recorder's cursor: the fake one, counted, and optionally also a real
// X11 read (whose answer is dropped: the path is the simulated one) so that
// its round trip is paid where the recorder pays it.
class Cursor : public InputServices {
 public:
  explicit Cursor(FakeInput& fake, InputServices* real = nullptr) : fake_(fake), real_(real) {}
  void SetCursorPos(int x, int y) override { fake_.SetCursorPos(x, y); }
  Point GetCursorPos() override {
    ++reads;
    if (real_ != nullptr) real_->GetCursorPos();
    return fake_.GetCursorPos();
  }
  void mouse_event(uint32_t f, int dx, int dy, uint32_t d, uintptr_t e) override {
    fake_.mouse_event(f, dx, dy, d, e);
  }
  void keybd_event(uint8_t vk, uint8_t s, uint32_t f, uintptr_t e) override {
    fake_.keybd_event(vk, s, f, e);
  }
  int64_t reads = 0;

 private:
  FakeInput& fake_;
  InputServices* real_;
};

// ReadScript's time on `file`, best of 3.
double ReadTime(const fs::path& file, int64_t entries) {
  double best = 1e9;
  for (int i = 0; i < 3; ++i) {
    const auto start = Steady::now();
    const Script script = ReadScript(file.string());
    best = std::min(best, Seconds(Steady::now() - start));
    if (static_cast<int64_t>(script.size()) != entries) {
      std::printf("  (%s read back holds %zu entries, not %lld)\n", file.filename().c_str(),
                  script.size(), static_cast<long long>(entries));
    }
  }
  return best;
}

// kJournaled: thinned, with the recording's journal written beside it.
enum class Mode { kFeedOnly, kMovesOff, kThinned, kEveryMove, kJournaled };

struct Result {
  int64_t fed = 0, delivered = 0;      // events fed; events a bare hook set saw
  int64_t presses = 0, moves_due = 0;  // what the rule says must be kept
  int64_t kept_presses = 0, kept_moves = 0;
  double feed_s = 0, slowest_ms = 0;  // feeding time; the slowest event's
  int64_t cursor_reads = 0;
  int64_t ms = 0;  // milliseconds fed
  double moving_share = 0;
  double stop_ms = 0, read_s = 0, record_mib = 0;
  uintmax_t file_bytes = 0;
  std::optional<User> user;
};

// Feeds `seconds` of the user's hour. kEveryMove spreads the hook times ten
// apart, so that no move falls inside a sample interval; the delays are put
// back before the file is written.
Result RunHour(Mode mode, int seconds, const fs::path& dir, InputServices* real_cursor) {
  Result res;
  RunState status;
  FakeHookFacility hooks;
  auto hm = hooks.NewHookSet();
  auto hm2 = hooks.NewHookSet();
  auto counter = hooks.NewHookSet();
  auto count = [&res](const HookEvent&) {
    ++res.delivered;
    return true;
  };
  counter->set_mouse_callback(count);
  counter->set_key_callback(count);
  counter->HookMouse();
  counter->HookKeyboard();
  FakeInput fake;
  Cursor cursor(fake, real_cursor);
  const fs::path saved = dir / (std::to_string(static_cast<int>(mode)) + ".txt");
  std::optional<Recorder> recorder;
  if (mode != Mode::kFeedOnly) {
    recorder.emplace(
        status, hooks, *hm, *hm2, cursor,
        RecorderView{[](bool) {}, [] {}, [&] { return saved.string(); }, [] {}, nullptr, nullptr,
                     [&]() -> std::unique_ptr<Journal> {
                       if (mode != Mode::kJournaled) return nullptr;
                       std::error_code ec;
                       fs::remove(dir / kJournalName, ec);
                       return std::make_unique<Journal>((dir / kJournalName).string(), 0);
                     }});
    recorder->set_options({.moves = mode != Mode::kMovesOff, .all_buttons = true});
    recorder->OnBtrecordButton();
  }
  const uint32_t scale = mode == Mode::kEveryMove ? 10 : 1;
  const uint32_t sample_ms = mode == Mode::kEveryMove ? 1 : kMoveSampleMs;

  User user(kSeed);
  std::vector<HookEvent> events;
  std::vector<Point> points;
  std::vector<Press> due;
  std::optional<int64_t> last_sample;
  std::optional<Point> last_kept;
  int64_t moving_ms = 0;
  int held = 0;  // buttons and keys down
  int64_t ms = 0;
  // Second by second; after the last, on until nothing is held, so that the
  // stop click is the only gesture at the end.
  for (int s = 0; s < seconds || held > 0; ++s) {
    events.clear();
    points.clear();
    for (const int64_t second_end = (s + 1) * 1000LL; ms < second_end && (s < seconds || held > 0);
         ++ms) {
      due.clear();
      const Point p = user.At(ms, &due);
      moving_ms += user.moving();
      const uint32_t t = kStartMs + static_cast<uint32_t>(ms) * scale;
      events.push_back(FakeHookFacility::Mouse(kMouseMove, t));
      points.push_back(p);
      // What the recorder's rule keeps, worked out here on its own to tell
      // whether anything went missing.
      if (mode == Mode::kThinned || mode == Mode::kJournaled || mode == Mode::kEveryMove) {
        if (!last_sample || ms - *last_sample >= sample_ms) {
          last_sample = ms;
          if (last_kept != p) ++res.moves_due;
          last_kept = p;
        }
      }
      for (const Press& d : due) {
        HookEvent e =
            d.vk != 0 ? FakeHookFacility::Key(d.name, d.vk, t) : FakeHookFacility::Mouse(d.name, t);
        e.wheel_delta = d.wheel;
        events.push_back(std::move(e));
        points.push_back(p);
        ++res.presses;
        if (d.vk == 0) last_kept = p;
        const std::string_view name = d.name;
        held += name.ends_with(" down") ? 1 : name.ends_with(" up") ? -1 : 0;
      }
    }
    const auto start = Steady::now();
    // One clock read an event: each event's time is the gap between two.
    auto before = start;
    Steady::duration slowest{};
    for (size_t i = 0; i < events.size(); ++i) {
      fake.set_cursor(points[i]);
      hooks.Feed(std::move(events[i]));
      const auto after = Steady::now();
      slowest = std::max(slowest, after - before);
      before = after;
    }
    res.feed_s += Seconds(before - start);
    res.slowest_ms = std::max(res.slowest_ms, 1000 * Seconds(slowest));
    res.fed += static_cast<int64_t>(events.size());
  }
  res.ms = ms;
  res.moving_share = static_cast<double>(moving_ms) / static_cast<double>(ms);
  res.cursor_reads = cursor.reads;
  res.user = user;
  if (!recorder) return res;

  // The stop click on the record button, still in flight as X11 delivers it;
  // the recorder leaves it out.
  const uint32_t end = kStartMs + static_cast<uint32_t>(ms) * scale;
  fake.set_cursor({40, 20});
  hooks.FeedInFlight(FakeHookFacility::Mouse(kMouseLeftDown, end + 400 * scale));
  hooks.FeedInFlight(FakeHookFacility::Mouse(kMouseLeftUp, end + 480 * scale));
  res.fed += 2;  // delivered to the counting set too
  const size_t capacity = recorder->record().size();
  const auto stop_start = Steady::now();
  recorder->OnBtrecordButton();
  res.stop_ms = 1000 * Seconds(Steady::now() - stop_start);
  res.record_mib = static_cast<double>(capacity * sizeof(ScriptEntry)) / (1 << 20);
  for (const ScriptEntry& e : recorder->record()) {
    (e.message == kMouseMove ? res.kept_moves : res.kept_presses) += 1;
  }
  fs::path file = saved;
  if (mode == Mode::kEveryMove) {
    std::vector<ScriptEntry> entries(recorder->record().begin(), recorder->record().end());
    recorder.reset();
    for (ScriptEntry& e : entries) e.delay /= scale;
    file = dir / "every-move.txt";
    const auto write_start = Steady::now();
    SaveNewFile(file.string(), WriteScriptText(entries, NativeNewline()));
    res.stop_ms = 1000 * Seconds(Steady::now() - write_start);
  }
  res.file_bytes = fs::file_size(file);
  res.read_s = ReadTime(file, res.kept_moves + res.kept_presses);
  fs::remove(saved);
  fs::remove(file);
  return res;
}

// What a recorder that kept every move event would save (1000 entries a
// second whether the pointer moved or not): made here from the same path,
// not through the Recorder.
Result EveryEvent(int seconds, const fs::path& dir) {
  Result res;
  User user(kSeed);
  std::vector<ScriptEntry> entries;
  std::vector<Press> due;
  int held = 0;
  int64_t ms = 0;
  for (; ms < seconds * 1000LL || held > 0; ++ms) {
    due.clear();
    const Point p = user.At(ms, &due);
    entries.push_back({"EM", kMouseMove, p.x, p.y, "", ms == 0 ? 0 : 1, {}});
    for (const Press& d : due) {
      if (d.vk != 0) {
        entries.push_back({"EK", d.name, d.vk, 0, VirtualKeyName(d.vk), 0, {}});
      } else {
        entries.push_back({"EM", d.name, p.x, p.y, "", 0,
                           d.wheel ? std::optional<int64_t>(d.wheel) : std::nullopt});
      }
      const std::string_view name = d.name;
      held += name.ends_with(" down") ? 1 : name.ends_with(" up") ? -1 : 0;
    }
  }
  res.ms = ms;
  res.kept_moves = ms;
  res.kept_presses = static_cast<int64_t>(entries.size()) - ms;
  res.record_mib = static_cast<double>(entries.capacity() * sizeof(ScriptEntry)) / (1 << 20);
  const fs::path file = dir / "every-event.txt";
  const auto write_start = Steady::now();
  SaveNewFile(file.string(), WriteScriptText(entries, NativeNewline()));
  res.stop_ms = 1000 * Seconds(Steady::now() - write_start);
  entries = {};
  res.file_bytes = fs::file_size(file);
  res.read_s = ReadTime(file, res.kept_moves + res.kept_presses);
  fs::remove(file);
  return res;
}

// The real cursor read's round trip (XQueryPointer), one call at a time.
void RoundTrip(InputServices& real, double* median_us, double* mean_us) {
  std::vector<double> us;
  const auto all = Steady::now();
  for (int i = 0; i < 20000; ++i) {
    const auto start = Steady::now();
    real.GetCursorPos();
    us.push_back(1e6 * Seconds(Steady::now() - start));
  }
  *mean_us = 1e6 * Seconds(Steady::now() - all) / static_cast<double>(us.size());
  std::nth_element(us.begin(), us.begin() + us.size() / 2, us.end());
  *median_us = us[us.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3600;
  const fs::path dir = fs::temp_directory_path() / ("quillimo-hour-" + std::to_string(::getpid()));
  fs::create_directories(dir);

  // Best of two for the times: the machine may be shared.
  const auto best = [&](Mode mode) {
    Result a = RunHour(mode, seconds, dir, nullptr);
    Result b = RunHour(mode, seconds, dir, nullptr);
    return a.feed_s <= b.feed_s ? a : b;
  };
  const Result feed = best(Mode::kFeedOnly);
  const Result off = best(Mode::kMovesOff);
  const Result thin = best(Mode::kThinned);
  const Result every = best(Mode::kEveryMove);
  const Result journaled = best(Mode::kJournaled);
  const Result unfiltered = EveryEvent(seconds, dir);

  double load[3] = {0, 0, 0};
  getloadavg(load, 3);
  const User& u = *feed.user;
  std::printf(
      "%d s of recording (%.3f s to the last release) at a 1000 Hz mouse's rate, through the\n"
      "Recorder with fake hooks and cursor, fed on this thread as the GUI thread\n",
      seconds, static_cast<double>(feed.ms) / 1000);
  std::printf("  load average after the runs: %.2f %.2f %.2f (the machine is shared)\n", load[0],
              load[1], load[2]);
  std::printf(
      "  input: %lld events, %lld of them moves (one a ms, also while the pointer stands\n"
      "  still: a jittery sensor)\n",
      static_cast<long long>(feed.fed), static_cast<long long>(feed.fed - feed.presses));
  std::printf(
      "  path: %lld reaches between targets along curved lines, minimum-jerk speed (slow at\n"
      "  both ends), the pointer moving %.0f%% of the time; %d clicks (%d double), %d drags,\n"
      "  %d right clicks, %d scrolls, %d keys typed\n",
      static_cast<long long>(u.moves), 100 * feed.moving_share, u.clicks, u.double_clicks, u.drags,
      u.right_clicks, u.scrolls, u.typed);
  std::printf("\n  %-26s %7s %6s %8s %7s %7s %6s %7s %8s %8s\n", "", "entries", "per s", "file MiB",
              "B/entry", "save ms", "read s", "mem MiB", "us/event", "worst ms");
  std::printf("  %-26s %7s %6s %8s %7s %7s %6s %7s %8.3f %8.2f\n", "feeding alone, no recorder",
              "-", "-", "-", "-", "-", "-", "-", 1e6 * feed.feed_s / feed.fed, feed.slowest_ms);
  const auto row = [](const char* name, const Result& r, bool fed) {
    const int64_t n = r.kept_moves + r.kept_presses;
    std::printf("  %-26s %7lld %6.1f %8.2f %7.1f %7.1f %6.3f %7.1f ", name,
                static_cast<long long>(n),
                1000.0 * static_cast<double>(n) / static_cast<double>(r.ms),
                static_cast<double>(r.file_bytes) / (1 << 20),
                static_cast<double>(r.file_bytes) / static_cast<double>(std::max<int64_t>(n, 1)),
                r.stop_ms, r.read_s, r.record_mib);
    if (fed) {
      std::printf("%8.3f %8.2f\n", 1e6 * r.feed_s / r.fed, r.slowest_ms);
    } else {
      std::printf("%8s %8s\n", "-", "-");
    }
  };
  row("moves off (baseline)", off, true);
  row("moves thinned to 10 ms", thin, true);
  row("moves thinned, journaled", journaled, true);
  row("every move kept (baseline)", every, true);
  row("all move events (computed)", unfiltered, false);
  std::printf(
      "  save ms: the stop, writing and saving the file; mem MiB: the recording's buffer;\n"
      "  worst ms: the slowest single event (where the buffer grows, or another process ran);\n"
      "  every move kept: the recorder with the hook times spread ten apart (no move thinned;\n"
      "  still only where the pointer moved), the delays put back before saving; all move\n"
      "  events: one entry a ms, moved or not, made from the same path, not recorded\n");

  bool all = true;
  for (const Result* r : {&feed, &off, &thin, &every}) {
    all = all && r->delivered == r->fed;
    if (r != &feed) all = all && r->kept_presses == r->presses;
  }
  all = all && thin.kept_moves == thin.moves_due && every.kept_moves == every.moves_due &&
        off.kept_moves == 0;
  std::printf(
      "  none lost: %s (every fed event delivered; every button, wheel step and key kept;\n"
      "  moves kept %lld of %lld due thinned, %lld of %lld due with every move kept)\n",
      all ? "yes" : "NO", static_cast<long long>(thin.kept_moves),
      static_cast<long long>(thin.moves_due), static_cast<long long>(every.kept_moves),
      static_cast<long long>(every.moves_due));
  const double feed_us = 1e6 * feed.feed_s / feed.fed;
  const double thin_us = 1e6 * thin.feed_s / thin.fed;
  const double reads_per_s =
      1000.0 * static_cast<double>(thin.cursor_reads) / static_cast<double>(thin.ms);
  std::printf(
      "  cost per event, thinned: %.3f us on the GUI thread (%.3f us beyond feeding alone;\n"
      "  goal <= 20 us); the cursor read %.1f times a second\n",
      thin_us, thin_us - feed_us, reads_per_s);
  const double moving_s = thin.moving_share * static_cast<double>(thin.ms) / 1000;
  std::printf(
      "  moves kept a second of pointer movement: thinned %.1f (100 at most), every move kept "
      "%.1f\n",
      static_cast<double>(thin.kept_moves) / moving_s,
      static_cast<double>(every.kept_moves) / moving_s);

  if (std::getenv("DISPLAY") != nullptr) {
    std::unique_ptr<InputServices> real;
    try {
      real = InputServices::Create();
    } catch (const std::exception& e) {
      std::printf("  real cursor read: no X display (%s)\n", e.what());
    }
    if (real) {
      double median = 0, mean = 0;
      RoundTrip(*real, &median, &mean);
      std::printf(
          "  real cursor read, XQueryPointer on Xvfb: %.1f us a round trip (median %.1f us);\n"
          "  estimated cost per event with it: %.3f + %.1f reads/s x %.1f us / 1000 events/s = "
          "%.3f us\n",
          mean, median, thin_us, reads_per_s, mean, thin_us + reads_per_s * mean / 1000);
      const int situ = std::min(seconds, kRealReadSeconds);
      const Result with_x = RunHour(Mode::kThinned, situ, dir, real.get());
      std::printf(
          "  measured with the real read as well, over the first %d s of the same path: %.3f us\n"
          "  per event, slowest %.2f ms; %lld entries\n",
          situ, 1e6 * with_x.feed_s / with_x.fed, with_x.slowest_ms,
          static_cast<long long>(with_x.kept_moves + with_x.kept_presses));
    }
  }
  fs::remove_all(dir);
  return 0;
}

#include "platform/evdev/pointer_owner.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "platform/evdev/grab_watchdog.h"
#include "platform/fake/fake_platform.h"
#include "platform/stop_hooks.h"

namespace quillimo {
namespace {

// Two outputs: 800x600 at the origin, 640x480 (a scaled one) left of it.
const OutputLayout kLayout{{{0, 0, 800, 600}, {-640, 0, 640, 480}}};

TEST(OwnedCursorTest, SlowMotionAddsUpAndEdgesHold) {
  OwnedCursor cursor(kLayout);
  EXPECT_EQ(cursor.MoveTo(100.4, 150.7), (Point{100, 150}));
  // Parts of a pixel are kept until they make one.
  EXPECT_EQ(cursor.MoveBy(0.3, 0.3), (Point{100, 151}));
  EXPECT_EQ(cursor.MoveBy(0.4, 0), (Point{101, 151}));
  // Past the right edge it stops there, and comes back from there.
  EXPECT_EQ(cursor.MoveBy(5000, 0), (Point{799, 151}));
  EXPECT_EQ(cursor.MoveBy(-1, 0), (Point{798, 151}));
  // Across to the other output, and below it onto its nearest edge.
  EXPECT_EQ(cursor.MoveTo(-320, 240), (Point{-320, 240}));
  EXPECT_EQ(cursor.MoveBy(0, 260), (Point{-320, 479}));
  EXPECT_EQ(cursor.pixel(), (Point{-320, 479}));
  EXPECT_EQ(cursor.MoveBy(-1000, -1000), (Point{-640, 0}));
}

TEST(RelativeCountsTest, PartsOfACountAddUpEitherWay) {
  struct Step {
    double dx, dy;
    Point whole;
  };
  const Step steps[] = {
      {0.25, -0.5, {0, 0}},
      {0.5, -0.5, {0, -1}},
      {0.5, 0, {1, 0}},
      {2.5, 0, {2, 0}},
      // Back: what is left keeps its sign, so a step back undoes it first.
      {-1.0, 0, {0, 0}},
      {-0.75, 0, {-1, 0}},
      // A large motion comes whole, with what was left.
      {-300.25, 7, {-300, 7}},
      {0.25, 0.25, {0, 0}},
  };
  RelativeCounts counts;
  int x = 0, y = 0;
  double sum_x = 0, sum_y = 0;
  for (const Step& s : steps) {
    const Point whole = counts.Add(s.dx, s.dy);
    EXPECT_EQ(whole, s.whole) << s.dx << "," << s.dy;
    x += whole.x;
    y += whole.y;
    sum_x += s.dx;
    sum_y += s.dy;
  }
  // What was returned is the motion less what is not yet a whole count.
  EXPECT_LT(std::abs(sum_x - x), 1.0);
  EXPECT_LT(std::abs(sum_y - y), 1.0);
}

// What reaches the compositor is as far apart as the user's own events,
// or kFloor, whichever is less; a reader on time waits for nothing.
TEST(InjectionPacerTest, KeepsTheUsersGapsUpToTheFloorAndCatchesUp) {
  constexpr int64_t kFloor = InjectionPacer::kFloorUs;
  struct Step {
    const char* what;
    uint64_t event_us;  // the mouse's time
    uint64_t now_us;    // when the reader has it
    int64_t wait_us;
  };
  const Step steps[] = {
      {"the first waits for nothing, however late", 1000000, 1090000, 0},
      // A click's release, 16 ms after its press, read in the same burst.
      {"a release read with its press", 1016000, 1090100, 15900},
      // A double click's second press 10 ms after the release: as close as
      // it was, not closer.
      {"a press read with the release", 1026000, 1106000, 10000},
      // 300 ms on, still in the burst: the floor, not the whole gap.
      {"a long gap becomes the floor", 1326000, 1116000, kFloor},
      {"the reader catches up", 1626000, 1156000 + 1000, kFloor - 1000},
      // On time again: the mouse's gap has passed already.
      {"on time", 1926000, 1926200, 0},
      {"two in one frame", 1926000, 1926300, 0},
      // Another mouse's event stamped before the last one: at once.
      {"older, from another mouse", 1900000, 1926400, 0},
      {"the next keeps its gap to the newest", 1930000, 1930100, 300},
  };
  InjectionPacer pacer;
  for (const Step& s : steps) {
    EXPECT_EQ(pacer.WaitBefore(s.event_us, s.now_us), s.wait_us) << s.what;
  }
}

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// What this process's file `fd` is ("anon_inode:inotify", "socket:[123]"),
// empty once it is closed.
std::string FileOf(int fd) {
  char target[256];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = readlink(link.c_str(), target, sizeof target);
  return n > 0 ? std::string(target, n) : std::string();
}

int InotifyFiles() {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    if (std::filesystem::read_symlink(entry.path(), error) == "anon_inode:inotify") ++count;
  }
  return count;
}

// A file for the watchdog to hold: one end of a connected pair whose other
// end, `peer`, hangs up once every copy of it has closed.
struct HeldFile {
  int fd = -1;
  int peer = -1;
  HeldFile() {
    int ends[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    fd = ends[0];
    peer = ends[1];
  }
  ~HeldFile() {
    if (fd >= 0) close(fd);
    close(peer);
  }
  // Hands it over: from now on the watchdog's copy alone holds it open.
  void GiveTo(GrabWatchdog& watchdog) {
    watchdog.Watch(fd);
    close(fd);
    fd = -1;
  }
  // Whether every copy has closed within `wait`.
  bool ClosedWithin(milliseconds wait) const {
    pollfd p{peer, POLLIN, 0};
    return poll(&p, 1, static_cast<int>(wait.count())) == 1 && (p.revents & POLLHUP) != 0;
  }
};

// The watchdog's own process lets go after its limit without a beat, and
// holds on while beats come. (Its revocation proper needs a device: the
// test VM's.)
TEST(GrabWatchdogTest, LetsGoAfterItsLimitWithoutBeatsAndNotWhileBeaten) {
  struct Case {
    const char* name;
    milliseconds limit;
    milliseconds beating;  // how long the owner beats before it stops
  };
  const Case cases[] = {
      {"silent", milliseconds(300), milliseconds(0)},
      {"beaten for 3 limits", milliseconds(400), milliseconds(1200)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto watchdog = GrabWatchdog::Start(c.limit);
    ASSERT_NE(watchdog, nullptr);
    HeldFile file;
    const auto start = steady_clock::now();
    file.GiveTo(*watchdog);
    while (steady_clock::now() - start < c.beating) {
      watchdog->Beat();
      std::this_thread::sleep_for(milliseconds(10));
    }
    EXPECT_FALSE(watchdog->LetGo());
    EXPECT_FALSE(file.ClosedWithin(milliseconds(0)));
    ASSERT_TRUE(file.ClosedWithin(milliseconds(10000)));
    // Not before its limit after the last beat (which went out in the last
    // eighth of a limit of the beating).
    EXPECT_GE(steady_clock::now() - start,
              std::max(milliseconds(0), c.beating - c.limit / 8) + c.limit);
    pollfd said{watchdog->fd(), POLLIN, 0};
    EXPECT_EQ(poll(&said, 1, 5000), 1);
    EXPECT_TRUE(watchdog->LetGo());
  }
}

// An owner that ends (killed, crashed) leaves no copy of its grabbed files
// behind: its watchdog sees its socket close and goes, long before its
// limit.
TEST(GrabWatchdogTest, AnOwnerThatEndsTakesItsWatchdogsCopiesWithIt) {
  HeldFile file;
  const pid_t owner = fork();
  if (owner == 0) {
    auto watchdog = GrabWatchdog::Start(std::chrono::hours(1));
    if (watchdog) watchdog->Watch(file.fd);
    _exit(watchdog ? 0 : 1);  // no destructor: as a killed process ends
  }
  ASSERT_GT(owner, 0);
  close(file.fd);
  file.fd = -1;
  int status = 0;
  ASSERT_EQ(waitpid(owner, &status, 0), owner);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(file.ClosedWithin(milliseconds(10000)));
}

class PointerOwnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/quillimo-owner-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    folder_ = name;
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // An owner of the (empty) folder's pointers, through `poll`.
  std::unique_ptr<HookFacility> Owner(std::function<int(pollfd*, nfds_t, int)> poll) {
    PointerOwnerConfig config;
    config.injector = std::make_shared<FakeInput>();
    config.layout = kLayout;
    config.folder = folder_;
    config.poll = std::move(poll);
    return CreatePointerOwner(nullptr, std::move(config));
  }

  std::string folder_;
};

// However the reader ends, owning ends with it: a wait that fails lets go.
TEST_F(PointerOwnerTest, AReaderWhosePollFailsLetsGoOfWhatItOwns) {
  std::mutex mutex;
  std::string inotify, watchdog;  // the owned files, as the failed poll saw them
  auto facility = Owner([&](pollfd* fds, nfds_t n, int timeout) {
    if (n == 1) return ::poll(fds, n, timeout);
    std::lock_guard lock(mutex);
    inotify = FileOf(fds[2].fd);
    watchdog = FileOf(fds[3].fd);
    errno = ENOMEM;
    return -1;
  });
  auto set = facility->NewHookSet();
  set->HookMouse();
  const auto deadline = steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    {
      std::lock_guard lock(mutex);
      if (!inotify.empty()) break;
    }
    ASSERT_LT(steady_clock::now(), deadline);
    std::this_thread::sleep_for(milliseconds(10));
  }
  // (The reader has ended: Sync no longer waits for it.)
  facility->Sync();
  std::lock_guard lock(mutex);
  EXPECT_EQ(inotify, "anon_inode:inotify");
  EXPECT_EQ(watchdog.rfind("socket:", 0), 0u) << watchdog;
  bool still_open = false;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const std::string file = std::filesystem::read_symlink(entry.path(), error);
    still_open = still_open || file == watchdog;
  }
  EXPECT_FALSE(still_open) << "the watchdog's socket " << watchdog << " is still open";
  EXPECT_EQ(InotifyFiles(), 0);
  set.reset();
}

// Told that the process stops, the owner lets go; told that it goes on, it
// owns again.
TEST_F(PointerOwnerTest, LetsGoBeforeAStopAndOwnsAgainAfter) {
  auto facility = Owner(nullptr);
  ASSERT_EQ(InotifyFiles(), 0);
  auto set = facility->NewHookSet();
  set->HookMouse();
  EXPECT_EQ(InotifyFiles(), 1);
  RunBeforeStop();
  EXPECT_EQ(InotifyFiles(), 0);
  RunAfterContinue();
  EXPECT_EQ(InotifyFiles(), 1);
  // Unhooked while stopped, it stays let go after.
  RunBeforeStop();
  set->UnhookMouse();
  RunAfterContinue();
  EXPECT_EQ(InotifyFiles(), 0);
  set.reset();
  facility.reset();
  // Gone, it is no longer told.
  RunBeforeStop();
  RunAfterContinue();
}

}  // namespace
}  // namespace quillimo

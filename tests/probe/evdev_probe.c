/* Logs the whole event stream of one input device as the kernel delivers
 * it: waits for a device of the given name to appear in /dev/input, opens
 * it, prints its axes, then every event with the kernel's time stamp, until
 * the device goes away. Plain read(), no libraries: it runs inside a small
 * VM where every millisecond of start counts.
 *
 *   evdev_probe NAME [SECONDS]
 *
 * Prints "watching" on standard error once it watches /dev/input, then on
 * standard output:
 *   device NAME abs_x MIN MAX abs_y MIN MAX
 *   SEC.USEC TYPE CODE VALUE        (names for what our device sends)
 *   gone                            (the device was destroyed)
 * Exits 0 when the device went away, 1 when none came within SECONDS
 * (default 60) or it did not go away within that time after.
 *
 *   evdev_probe --grab NAME [SECONDS]
 *
 * Whether a reader holds the grab of the device called NAME (there now):
 * tries EVIOCGRAB every 50 ms (letting go at once when it gets it) until it
 * gets it or SECONDS (default 0: one try) have passed. Prints "busy" when
 * the first try fails, then "grabbed after SEC s" or "still busy"; exits 0
 * when it got the grab, 1 when not, 2 on another error. */
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/input.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/inotify.h>
#include <time.h>
#include <unistd.h>

static const char* name_of(int type, int code, char* buffer, size_t size) {
  switch (type) {
    case EV_SYN:
      if (code == SYN_REPORT) return "SYN_REPORT";
      if (code == SYN_DROPPED) return "SYN_DROPPED";
      break;
    case EV_ABS:
      if (code == ABS_X) return "ABS_X";
      if (code == ABS_Y) return "ABS_Y";
      break;
    case EV_REL:
      if (code == REL_X) return "REL_X";
      if (code == REL_Y) return "REL_Y";
      if (code == REL_WHEEL) return "REL_WHEEL";
      if (code == REL_HWHEEL) return "REL_HWHEEL";
      if (code == REL_WHEEL_HI_RES) return "REL_WHEEL_HI_RES";
      if (code == REL_HWHEEL_HI_RES) return "REL_HWHEEL_HI_RES";
      break;
    case EV_KEY:
      if (code == BTN_LEFT) return "BTN_LEFT";
      if (code == BTN_RIGHT) return "BTN_RIGHT";
      if (code == BTN_MIDDLE) return "BTN_MIDDLE";
      if (code == BTN_SIDE) return "BTN_SIDE";
      if (code == BTN_EXTRA) return "BTN_EXTRA";
      snprintf(buffer, size, "KEY_%d", code);
      return buffer;
  }
  snprintf(buffer, size, "%d:%d", type, code);
  return buffer;
}

static const char* type_name(int type) {
  switch (type) {
    case EV_SYN:
      return "EV_SYN";
    case EV_KEY:
      return "EV_KEY";
    case EV_REL:
      return "EV_REL";
    case EV_ABS:
      return "EV_ABS";
    case EV_MSC:
      return "EV_MSC";
  }
  return "EV_OTHER";
}

/* Opens /dev/input/NODE if it is the device called `wanted`; -1 if not. */
static int open_if_named(const char* node, const char* wanted) {
  char path[300];
  snprintf(path, sizeof path, "/dev/input/%s", node);
  if (strncmp(node, "event", 5) != 0) return -1;
  /* The node may be there a moment before it can be opened. */
  int fd = -1;
  for (int i = 0; i < 500 && fd < 0; ++i) {
    fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) usleep(1000);
  }
  if (fd < 0) return -1;
  char name[256] = "";
  if (ioctl(fd, EVIOCGNAME(sizeof name - 1), name) < 0 || strcmp(name, wanted) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

static int find_existing(const char* wanted) {
  DIR* dir = opendir("/dev/input");
  if (dir == NULL) return -1;
  int fd = -1;
  struct dirent* entry;
  while (fd < 0 && (entry = readdir(dir)) != NULL) fd = open_if_named(entry->d_name, wanted);
  closedir(dir);
  return fd;
}

static double seconds_since(const struct timespec* start) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (double)(now.tv_sec - start->tv_sec) + (now.tv_nsec - start->tv_nsec) / 1e9;
}

static int try_grab(const char* wanted, int seconds) {
  const int fd = find_existing(wanted);
  if (fd < 0) {
    fprintf(stderr, "evdev_probe: no device called \"%s\"\n", wanted);
    return 2;
  }
  struct timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (int tries = 0;; ++tries) {
    if (ioctl(fd, EVIOCGRAB, 1) == 0) {
      ioctl(fd, EVIOCGRAB, 0);
      printf("grabbed after %.2f s\n", seconds_since(&start));
      return 0;
    }
    if (errno != EBUSY) {
      perror("evdev_probe: EVIOCGRAB");
      return 2;
    }
    if (tries == 0) printf("busy\n");
    if (seconds_since(&start) >= seconds) {
      printf("still busy\n");
      return 1;
    }
    usleep(50000);
  }
}

int main(int argc, char** argv) {
  if (argc > 2 && strcmp(argv[1], "--grab") == 0) {
    setvbuf(stdout, NULL, _IOLBF, 0);
    return try_grab(argv[2], argc > 3 ? atoi(argv[3]) : 0);
  }
  if (argc < 2) {
    fprintf(stderr, "usage: evdev_probe NAME [SECONDS]\n");
    return 2;
  }
  const char* wanted = argv[1];
  const int seconds = argc > 2 ? atoi(argv[2]) : 60;
  setvbuf(stdout, NULL, _IOLBF, 0);

  int watch = inotify_init1(IN_CLOEXEC);
  if (watch < 0 || inotify_add_watch(watch, "/dev/input", IN_CREATE) < 0) {
    perror("evdev_probe: inotify on /dev/input");
    return 1;
  }
  fprintf(stderr, "watching\n");
  int fd = find_existing(wanted);
  const time_t give_up = time(NULL) + seconds;
  while (fd < 0) {
    struct pollfd p = {watch, POLLIN, 0};
    if (time(NULL) >= give_up) {
      fprintf(stderr, "evdev_probe: no device called \"%s\" within %d s\n", wanted, seconds);
      return 1;
    }
    if (poll(&p, 1, 500) <= 0) continue;
    char buffer[4096] __attribute__((aligned(__alignof__(struct inotify_event))));
    ssize_t n = read(watch, buffer, sizeof buffer);
    for (char* at = buffer; n > 0 && at < buffer + n;) {
      struct inotify_event* e = (struct inotify_event*)at;
      if (fd < 0 && e->len > 0) fd = open_if_named(e->name, wanted);
      at += sizeof *e + e->len;
    }
  }
  close(watch);

  struct input_absinfo x = {0}, y = {0};
  ioctl(fd, EVIOCGABS(ABS_X), &x);
  ioctl(fd, EVIOCGABS(ABS_Y), &y);
  printf("device %s abs_x %d %d abs_y %d %d\n", wanted, x.minimum, x.maximum, y.minimum, y.maximum);

  const time_t end = time(NULL) + seconds;
  for (;;) {
    struct pollfd p = {fd, POLLIN, 0};
    if (time(NULL) >= end) {
      fprintf(stderr, "evdev_probe: the device was still there after %d s\n", seconds);
      return 1;
    }
    if (poll(&p, 1, 500) <= 0) continue;
    struct input_event events[64];
    ssize_t n = read(fd, events, sizeof events);
    if (n < 0 && (errno == ENODEV || errno == EIO)) break;
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (p.revents & (POLLHUP | POLLERR) && n == 0) break;
    for (size_t i = 0; i < (size_t)n / sizeof events[0]; ++i) {
      char buffer[32];
      const struct input_event* e = &events[i];
      printf("%ld.%06ld %s %s %d\n", (long)e->input_event_sec, (long)e->input_event_usec,
             type_name(e->type), name_of(e->type, e->code, buffer, sizeof buffer), e->value);
    }
  }
  printf("gone\n");
  return 0;
}

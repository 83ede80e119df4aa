/* LD_PRELOAD shim for the fault tests: while the file named by
   $QUILLIMO_FAULT_FLAG exists, every write() to a file whose path holds one
   of the ':'-separated parts of $QUILLIMO_FAULT_PATHS (by default
   "/scripts/", a file inside a "scripts" folder) fails with ENOSPC, as on a
   full disk. With $QUILLIMO_FAULT_AFTER=N the first N bytes to such files
   still go through, the write that crosses N is cut short there (as a
   filling disk does), and only then do they fail: the disk fills during
   the run. Everything else passes. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static ssize_t (*real_write)(int, const void*, size_t);
static pthread_mutex_t budget_mutex = PTHREAD_MUTEX_INITIALIZER;
static long long budget = -2; /* -2: not read yet; -1: none */

static int matches(const char* target) {
  const char* paths = getenv("QUILLIMO_FAULT_PATHS");
  if (paths == NULL || *paths == '\0') paths = "/scripts/";
  char part[4096];
  while (*paths != '\0') {
    const char* end = strchr(paths, ':');
    size_t n = end != NULL ? (size_t)(end - paths) : strlen(paths);
    if (n > 0 && n < sizeof part) {
      memcpy(part, paths, n);
      part[n] = '\0';
      if (strstr(target, part) != NULL) return 1;
    }
    paths += n;
    if (*paths == ':') ++paths;
  }
  return 0;
}

static int faulty(int fd) {
  const char* flag = getenv("QUILLIMO_FAULT_FLAG");
  if (flag == NULL || access(flag, F_OK) != 0) return 0;
  char link[64], target[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, target, sizeof target - 1);
  if (n <= 0) return 0;
  target[n] = '\0';
  return matches(target);
}

/* How much of `size` bytes may go to a faulty file now (0: none). */
static size_t allowed(size_t size) {
  pthread_mutex_lock(&budget_mutex);
  if (budget == -2) {
    const char* after = getenv("QUILLIMO_FAULT_AFTER");
    budget = after != NULL && *after != '\0' ? atoll(after) : -1;
  }
  size_t n = 0;
  if (budget > 0) {
    n = (unsigned long long)budget < size ? (size_t)budget : size;
    budget -= (long long)n;
  }
  pthread_mutex_unlock(&budget_mutex);
  return n;
}

ssize_t write(int fd, const void* buffer, size_t size) {
  if (real_write == NULL)
    real_write = (ssize_t(*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
  if (size > 0 && faulty(fd)) {
    size_t n = allowed(size);
    if (n == 0) {
      errno = ENOSPC;
      return -1;
    }
    return real_write(fd, buffer, n);
  }
  return real_write(fd, buffer, size);
}

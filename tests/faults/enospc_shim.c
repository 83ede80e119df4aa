/* LD_PRELOAD shim for the fault tests: while the file named by
   $QUILLIMO_FAULT_FLAG exists, every write() to a file inside a "scripts"
   folder fails with ENOSPC, as on a full disk. Everything else passes. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static ssize_t (*real_write)(int, const void*, size_t);

static int failing(int fd) {
  const char* flag = getenv("QUILLIMO_FAULT_FLAG");
  if (flag == NULL || access(flag, F_OK) != 0) return 0;
  char link[64], target[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, target, sizeof target - 1);
  if (n <= 0) return 0;
  target[n] = '\0';
  return strstr(target, "/scripts/") != NULL;
}

ssize_t write(int fd, const void* buffer, size_t size) {
  if (real_write == NULL)
    real_write = (ssize_t(*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
  if (failing(fd)) {
    errno = ENOSPC;
    return -1;
  }
  return real_write(fd, buffer, size);
}

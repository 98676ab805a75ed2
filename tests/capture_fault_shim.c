// Preloaded into preview-capture by its tests to make faults happen where
// they are wanted:
//   PREVIEW_FAULT_FULL=TEXT:BYTES   files whose path holds TEXT take BYTES
//                                   bytes, then every write finds the disk full
//   PREVIEW_FAULT_SIGNAL=NAME:N     SIGTERM arrives just before the Nth
//                                   read-write open of a file named NAME
//   PREVIEW_FAULT_KILL=TEXT:N       SIGKILL at the Nth write to a file whose
//                                   path holds TEXT (a power cut, as far as
//                                   the program can tell)
//   PREVIEW_FAULT_STOP=TEXT:N       SIGTERM at the Nth write to such a file
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdbool.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

static bool gFull[1024];  // per descriptor: counts against the full-disk limit
static long gFullBytes[1024];
static bool gKill[1024];  // per descriptor: its writes count towards the kill
static long gKillWrites = 0;
static bool gStop[1024];
static long gStopWrites = 0;
static int gSignalOpens = 0;

static const char* Base(const char* path) {
  const char* s = strrchr(path, '/');
  return s ? s + 1 : path;
}

// TEXT:NUMBER from the environment; 0 when unset.
static int Setting(const char* name, char* text, size_t size, long* number) {
  const char* v = getenv(name);
  const char* colon = v ? strrchr(v, ':') : NULL;
  if (!colon || (size_t)(colon - v) >= size) return 0;
  memcpy(text, v, (size_t)(colon - v));
  text[colon - v] = '\0';
  *number = atol(colon + 1);
  return 1;
}

static void BeforeOpen(const char* path, int flags) {
  char name[256];
  long n = 0;
  if ((flags & O_ACCMODE) == O_RDWR && Setting("PREVIEW_FAULT_SIGNAL", name, sizeof name, &n) &&
      strcmp(Base(path), name) == 0 && ++gSignalOpens == n) {
    raise(SIGTERM);
  }
}

static void AfterOpen(const char* path, int fd) {
  char text[256];
  long n = 0;
  if (fd < 0 || fd >= 1024) return;
  gFull[fd] = Setting("PREVIEW_FAULT_FULL", text, sizeof text, &n) && strstr(path, text) != NULL;
  gFullBytes[fd] = n;
  gKill[fd] = Setting("PREVIEW_FAULT_KILL", text, sizeof text, &n) && strstr(path, text) != NULL;
  gStop[fd] = Setting("PREVIEW_FAULT_STOP", text, sizeof text, &n) && strstr(path, text) != NULL;
}

static int RealOpen(const char* path, int flags, mode_t mode) {
  static int (*real)(const char*, int, ...) = NULL;
  if (!real) *(void**)&real = dlsym(RTLD_NEXT, "open");
  return real(path, flags, mode);
}

static int OpenWatched(const char* path, int flags, va_list ap) {
  const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? (mode_t)va_arg(ap, unsigned) : 0;
  BeforeOpen(path, flags);
  const int fd = RealOpen(path, flags, mode);
  AfterOpen(path, fd);
  return fd;
}

int open(const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  const int fd = OpenWatched(path, flags, ap);
  va_end(ap);
  return fd;
}

int open64(const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  const int fd = OpenWatched(path, flags, ap);
  va_end(ap);
  return fd;
}

// The outputs make their temporaries by name in a folder opened once.
int openat(int dirfd, const char* path, int flags, ...) {
  static int (*real)(int, const char*, int, ...) = NULL;
  if (!real) *(void**)&real = dlsym(RTLD_NEXT, "openat");
  va_list ap;
  va_start(ap, flags);
  const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? (mode_t)va_arg(ap, unsigned) : 0;
  va_end(ap);
  BeforeOpen(path, flags);
  const int fd = real(dirfd, path, flags, mode);
  AfterOpen(path, fd);
  return fd;
}

int openat64(int dirfd, const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? (mode_t)va_arg(ap, unsigned) : 0;
  va_end(ap);
  return openat(dirfd, path, flags, mode);
}

ssize_t write(int fd, const void* buffer, size_t count) {
  static ssize_t (*real)(int, const void*, size_t) = NULL;
  if (!real) *(void**)&real = dlsym(RTLD_NEXT, "write");
  char text[256];
  long n = 0;
  if (fd >= 0 && fd < 1024 && gKill[fd] && Setting("PREVIEW_FAULT_KILL", text, sizeof text, &n) &&
      ++gKillWrites == n) {
    raise(SIGKILL);
  }
  if (fd >= 0 && fd < 1024 && gStop[fd] && Setting("PREVIEW_FAULT_STOP", text, sizeof text, &n) &&
      ++gStopWrites == n) {
    raise(SIGTERM);
  }
  if (fd >= 0 && fd < 1024 && gFull[fd]) {
    if (gFullBytes[fd] <= 0) {
      errno = ENOSPC;
      return -1;
    }
    if ((long)count > gFullBytes[fd]) count = (size_t)gFullBytes[fd];
    const ssize_t written = real(fd, buffer, count);
    if (written > 0) gFullBytes[fd] -= written;
    return written;
  }
  return real(fd, buffer, count);
}

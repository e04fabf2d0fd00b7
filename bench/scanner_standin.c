/* A virus scanner's stand-in for the benchmark, preloaded into every
   extractor alike (LD_PRELOAD): each close of a regular file that was open
   for writing first costs a fixed amount, as a real-time scanner on Windows
   makes the closing thread wait while it checks the file. Both close() and
   fclose() are caught, since stdio closes inside the C library.

   SCANNER_US   the cost in microseconds (0 or unset: none)
   SCANNER_MODE "cpu" (default): that much CPU time of the closing thread, as
                a scanner running on the same processors costs; "wait": that
                long asleep, as one that runs elsewhere. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

static int (*realClose)(int);
static int (*realFclose)(FILE*);
static long long costNs;
static int waitMode;

__attribute__((constructor)) static void Init(void) {
  realClose = (int (*)(int))dlsym(RTLD_NEXT, "close");
  realFclose = (int (*)(FILE*))dlsym(RTLD_NEXT, "fclose");
  const char* us = getenv("SCANNER_US");
  const char* mode = getenv("SCANNER_MODE");
  costNs = us ? (long long)(atof(us) * 1000.0) : 0;
  waitMode = mode && strcmp(mode, "wait") == 0;
}

static long long Now(clockid_t clock) {
  struct timespec now;
  clock_gettime(clock, &now);
  return (long long)now.tv_sec * 1000000000LL + now.tv_nsec;
}

static int OpenForWriting(int fd) {
  struct stat status;
  int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && (flags & O_ACCMODE) != O_RDONLY && fstat(fd, &status) == 0 &&
         S_ISREG(status.st_mode);
}

static void Scan(int fd) {
  if (costNs <= 0 || fd < 0 || !OpenForWriting(fd)) return;
  if (waitMode) {
    struct timespec pause = {(time_t)(costNs / 1000000000LL), (long)(costNs % 1000000000LL)};
    while (nanosleep(&pause, &pause) != 0) {
    }
    return;
  }
  const long long until = Now(CLOCK_THREAD_CPUTIME_ID) + costNs;
  volatile unsigned sink = 0;
  while (Now(CLOCK_THREAD_CPUTIME_ID) < until) {
    for (int i = 0; i < 1000; ++i) sink += (unsigned)i;
  }
}

int close(int fd) {
  Scan(fd);
  return realClose(fd);
}

int fclose(FILE* stream) {
  Scan(fileno(stream));
  return realFclose(stream);
}

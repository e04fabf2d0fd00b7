// File times (file_times.h) as Linux keeps them, and back.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <ctime>

constexpr uint64_t kFileTimeOf1970 = 116444736000000000ULL;

// A time of 0 (unknown) leaves the file's own: UTIME_OMIT.
inline timespec ToTimespec(uint64_t fileTime) {
  timespec result{};
  if (fileTime == 0) {
    result.tv_nsec = UTIME_OMIT;
    return result;
  }
  const int64_t since1970 = static_cast<int64_t>(fileTime - kFileTimeOf1970);
  int64_t seconds = since1970 / 10000000;
  int64_t rest = since1970 % 10000000;
  if (rest < 0) {
    rest += 10000000;
    seconds -= 1;
  }
  result.tv_sec = static_cast<time_t>(seconds);
  result.tv_nsec = static_cast<long>(rest * 100);
  return result;
}

inline uint64_t ToFileTime(const timespec& time) {
  return static_cast<uint64_t>(static_cast<int64_t>(kFileTimeOf1970) +
                               static_cast<int64_t>(time.tv_sec) * 10000000 + time.tv_nsec / 100);
}

// What make-payload --folder tells while it packs: deflating a large product
// at the best level takes minutes. On a terminal a status line, redrawn
// about once a second (files and bytes done of the total, the file being
// packed); elsewhere, as in a build log, one line at the start and one at
// the end.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/make-payload/zip_writer.h"

class PackingProgress {
 public:
  // The entries' sizes are learnt here, from their contents or files.
  PackingProgress(const std::vector<ZipEntry>& entries, std::FILE* out, bool terminal);

  void Begin(const std::string& folder);
  // As WriteZipArchive's EntryProgress.
  void Entry(size_t index, bool done);
  void End(const std::string& archive, bool ok);

  // "12.3 MB"; a figure of at least one decimal, in MB of 1,048,576 bytes.
  static std::string Megabytes(uint64_t bytes);

 private:
  using Clock = std::chrono::steady_clock;
  void Draw(const std::string& current);

  const std::vector<ZipEntry>& entries_;
  std::vector<uint64_t> sizes_;
  std::FILE* out_;
  const bool terminal_;
  size_t files_ = 0;
  uint64_t totalBytes_ = 0;
  size_t filesDone_ = 0;
  uint64_t bytesDone_ = 0;
  Clock::time_point start_;
  Clock::time_point lastDraw_;
  bool drawn_ = false;
};

/*
 * Measures all entries up front, then turns the archive writer's callbacks into a status line or a
 * pair of log lines. The sizes are kept in entry order, so a callback's index finds both name and
 * size. Begin has to come before the callbacks and End, because it starts the clock they read. The
 * entry list is held by reference and must outlive the object.
 */
#include "tools/make-payload/packing_progress.h"

#include <sys/stat.h>

#include "tools/make-payload/cp936.h"

namespace {

constexpr auto kRedrawEvery = std::chrono::seconds(1);
// A file this large takes a noticeable time to deflate: the line names it at
// once instead of the small file before it.
constexpr uint64_t kLargeFile = 4 * 1048576;

// A name that cannot be converted is shown as its raw bytes.
std::string Shown(const std::string& cp936Name) {
  std::string utf8;
  return Cp936ToUtf8(cp936Name, &utf8) ? utf8 : cp936Name;
}

}  // namespace

PackingProgress::PackingProgress(const std::vector<ZipEntry>& entries, std::FILE* out,
                                 bool terminal)
    : entries_(entries), out_(out), terminal_(terminal) {
  for (const ZipEntry& entry : entries) {
    uint64_t size = entry.content.size();
    // An entry with a source file counts with that file's size; if stat fails, the size of its
    // content stays.
    struct stat info {};
    if (!entry.sourcePath.empty() && ::stat(entry.sourcePath.c_str(), &info) == 0) {
      size = static_cast<uint64_t>(info.st_size);
    }
    sizes_.push_back(size);
    totalBytes_ += size;
    if (!IsFolderName(entry.name)) ++files_;
  }
}

std::string PackingProgress::Megabytes(uint64_t bytes) {
  // Adding half a megabyte rounds to the nearest tenth: 1,572,864 bytes give 16,252,928 /
  // 1,048,576 = 15, shown as "1.5 MB".
  const uint64_t tenths = (bytes * 10 + 524288) / 1048576;
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " MB";
}

void PackingProgress::Begin(const std::string& folder) {
  start_ = lastDraw_ = Clock::now();
  if (!terminal_) {
    std::fprintf(out_, "make-payload: packing %zu files, %s, from %s\n", files_,
                 Megabytes(totalBytes_).c_str(), folder.c_str());
    std::fflush(out_);
  }
}

void PackingProgress::Entry(size_t index, bool done) {
  if (done) {
    bytesDone_ += sizes_[index];
    if (!IsFolderName(entries_[index].name)) ++filesDone_;
    return;
  }
  // The line names the file being packed: a large one may take a while.
  const Clock::time_point now = Clock::now();
  // The first entry draws at once, whatever its size.
  if (terminal_ && (!drawn_ || now - lastDraw_ >= kRedrawEvery || sizes_[index] >= kLargeFile)) {
    lastDraw_ = now;
    Draw(Shown(entries_[index].name));
  }
}

void PackingProgress::Draw(const std::string& current) {
  drawn_ = true;
  // Back to the line's start, the status, the rest of the old line erased.
  std::fprintf(out_, "\rpacking %zu/%zu files, %s of %s: %s\033[K", filesDone_, files_,
               Megabytes(bytesDone_).c_str(), Megabytes(totalBytes_).c_str(), current.c_str());
  std::fflush(out_);
}

void PackingProgress::End(const std::string& archive, bool ok) {
  // Clears the status line even after a failure, so that the caller's error message starts on an
  // empty line.
  if (terminal_ && drawn_) std::fputs("\r\033[K", out_);
  if (ok) {
    const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
    struct stat info {};
    const uint64_t packed =
        ::stat(archive.c_str(), &info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
    std::fprintf(out_, "make-payload: packed %zu files, %s, into %s (%s) in %.1f s\n", filesDone_,
                 Megabytes(bytesDone_).c_str(), archive.c_str(), Megabytes(packed).c_str(),
                 seconds);
  }
  std::fflush(out_);
}

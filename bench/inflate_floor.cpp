// inflate-floor [--lanes N] ARCHIVE
//                                  inflates every entry and computes its CRC-32
//                                  in memory, with zlib's inflate and crc32;
//                                  no file is written. With N lanes (default
//                                  1) the entries are split as the engine
//                                  splits them: each lane takes the next entry
//                                  no lane has taken yet, each lane a thread
//                                  with its own descriptor of the archive, its
//                                  own inflate stream and its own blocks; lane
//                                  0 is the main thread.
// inflate-floor --write ARCHIVE DEST
//                                  writes every entry's size in bytes to a file
//                                  of the entry's name under DEST (folders as
//                                  the archive lists them), reading and
//                                  inflating nothing: the cost of the files.
// inflate-floor --write-meta ARCHIVE DEST
//                                  the same, with the further system calls the
//                                  engine makes for each file on Linux: the
//                                  attribute check before (stat), the times
//                                  (futimens) and the attribute reset after
//                                  (stat and chmod of a file created
//                                  read-only, as entries made on Windows are).
//
// The times bound what any extractor of the archive can reach on this
// machine with this zlib: the writing runs on one thread, as the engine's
// writer does. Exit code 0 when every entry's size and CRC-32 match, 1
// otherwise, 64 for bad arguments. Plain ZIP archives only (no ZIP64);
// stored and deflated entries.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr size_t kInputBlock = 65536;
constexpr size_t kOutputBlock = 262144;
constexpr size_t kLocalHeaderSize = 30;
constexpr size_t kCentralHeaderSize = 46;
constexpr size_t kEndRecordSize = 22;

uint32_t Get16(const unsigned char* p) { return p[0] | (p[1] << 8); }
uint32_t Get32(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

struct Entry {
  std::string name;
  uint32_t method = 0;
  uint32_t crc = 0;
  uint64_t compressedSize = 0;
  uint64_t size = 0;
  uint64_t headerOffset = 0;
};

bool ReadAt(int fd, uint64_t offset, void* buffer, size_t size, size_t& got) {
  got = 0;
  while (got < size) {
    const ssize_t n =
        pread(fd, static_cast<char*>(buffer) + got, size - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return true;
}

bool ReadDirectory(int fd, std::vector<Entry>& entries) {
  struct stat status;
  if (fstat(fd, &status) != 0) return false;
  const uint64_t fileSize = static_cast<uint64_t>(status.st_size);
  const size_t tailSize = fileSize < 65557 ? static_cast<size_t>(fileSize) : 65557;
  std::vector<unsigned char> tail(tailSize);
  size_t got = 0;
  if (!ReadAt(fd, fileSize - tailSize, tail.data(), tailSize, got) || got != tailSize) return false;
  size_t end = tailSize < kEndRecordSize ? 0 : tailSize - kEndRecordSize + 1;
  while (end > 0 && Get32(&tail[end - 1]) != 0x06054b50) --end;
  if (end == 0) return false;
  const unsigned char* record = &tail[end - 1];
  const uint32_t count = Get16(record + 10);
  const uint32_t directorySize = Get32(record + 12);
  const uint32_t directoryOffset = Get32(record + 16);
  std::vector<unsigned char> directory(directorySize);
  if (!ReadAt(fd, directoryOffset, directory.data(), directorySize, got) || got != directorySize) {
    return false;
  }
  size_t at = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (at + kCentralHeaderSize > directory.size() || Get32(&directory[at]) != 0x02014b50) {
      return false;
    }
    const unsigned char* h = &directory[at];
    Entry entry;
    entry.method = Get16(h + 10);
    entry.crc = Get32(h + 16);
    entry.compressedSize = Get32(h + 20);
    entry.size = Get32(h + 24);
    const size_t nameLength = Get16(h + 28);
    const size_t extraLength = Get16(h + 30);
    const size_t commentLength = Get16(h + 32);
    entry.headerOffset = Get32(h + 42);
    if (at + kCentralHeaderSize + nameLength > directory.size()) return false;
    entry.name.assign(reinterpret_cast<const char*>(h + kCentralHeaderSize), nameLength);
    entries.push_back(entry);
    at += kCentralHeaderSize + nameLength + extraLength + commentLength;
  }
  return true;
}

// Inflates (or copies) one entry into the output block, block by block,
// carrying the CRC-32 along.
bool CheckEntry(int fd, const Entry& entry, z_stream& stream, unsigned char* input,
                unsigned char* output) {
  if (entry.method != 0 && entry.method != Z_DEFLATED) return false;
  // The local header and the start of the data in one read.
  size_t got = 0;
  uint64_t left = entry.compressedSize;
  size_t want = kLocalHeaderSize + 1024 + (left < kInputBlock ? left : kInputBlock);
  if (want > kInputBlock) want = kInputBlock;
  if (!ReadAt(fd, entry.headerOffset, input, want, got) || got < kLocalHeaderSize) return false;
  if (Get32(input) != 0x04034b50) return false;
  size_t start = kLocalHeaderSize + Get16(input + 26) + Get16(input + 28);
  if (start > got) return false;
  uint64_t position = entry.headerOffset + got;
  size_t available = got - start;
  if (available > left) available = static_cast<size_t>(left);
  uint32_t crc = static_cast<uint32_t>(crc32(0, nullptr, 0));
  uint64_t produced = 0;
  if (entry.method == Z_DEFLATED && inflateReset(&stream) != Z_OK) return false;
  int status = Z_OK;
  for (;;) {
    left -= available;
    if (entry.method == 0) {
      crc = static_cast<uint32_t>(crc32(crc, input + start, static_cast<uInt>(available)));
      produced += available;
    } else {
      stream.next_in = input + start;
      stream.avail_in = static_cast<uInt>(available);
      do {
        stream.next_out = output;
        stream.avail_out = kOutputBlock;
        status = inflate(&stream, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) return false;
        const size_t out = kOutputBlock - stream.avail_out;
        crc = static_cast<uint32_t>(crc32(crc, output, static_cast<uInt>(out)));
        produced += out;
      } while (stream.avail_out == 0 && status != Z_STREAM_END);
      if (status == Z_STREAM_END) break;
    }
    if (left == 0) break;
    const size_t next = left < kInputBlock ? static_cast<size_t>(left) : kInputBlock;
    if (!ReadAt(fd, position, input, next, got) || got != next) return false;
    position += got;
    start = 0;
    available = got;
  }
  if (entry.method == Z_DEFLATED && status != Z_STREAM_END) return false;
  return crc == entry.crc && produced == entry.size;
}

bool CreateFolders(std::string path) {
  for (size_t i = 1; i < path.size(); ++i) {
    if (path[i] != '/') continue;
    path[i] = '\0';
    if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) return false;
    path[i] = '/';
  }
  return true;
}

bool WriteEntry(const std::string& destination, const Entry& entry, const unsigned char* bytes,
                bool meta) {
  const std::string path = destination + "/" + entry.name;
  if (!entry.name.empty() && entry.name.back() == '/') {
    return mkdir(path.c_str(), 0777) == 0 || errno == EEXIST || CreateFolders(path);
  }
  struct stat status;
  if (meta) stat(path.c_str(), &status);
  const mode_t mode = meta ? 0444 : 0666;
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0 && errno == ENOENT && CreateFolders(path)) {
    fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  }
  if (fd < 0) return false;
  uint64_t left = entry.size;
  bool ok = true;
  while (ok && left > 0) {
    const size_t chunk = left < kOutputBlock ? static_cast<size_t>(left) : kOutputBlock;
    ok = write(fd, bytes, chunk) == static_cast<ssize_t>(chunk);
    left -= chunk;
  }
  if (meta) {
    const timespec times[2] = {{1373996438, 0}, {1373996438, 0}};
    futimens(fd, times);
  }
  ok = close(fd) == 0 && ok;
  if (meta && stat(path.c_str(), &status) == 0) chmod(path.c_str(), status.st_mode | S_IWUSR);
  return ok;
}

// What the lanes share: the entries, how they are split and the first
// failure (an entry's index, or -1).
struct Lanes {
  const char* path = nullptr;
  std::vector<Entry> entries;
  size_t count = 1;
  std::atomic<size_t> next{0};
  std::atomic<long> failed{-1};

  void Fail(size_t index) {
    long expected = -1;
    failed.compare_exchange_strong(expected, static_cast<long>(index));
  }
  // The next entry no lane has taken.
  size_t Next() { return next.fetch_add(1, std::memory_order_relaxed); }
};

// One lane of the inflating floor, on a descriptor, a stream and blocks of
// its own. Stops at the first entry that fails, or once another lane failed.
void RunLane(Lanes& lanes) {
  const int fd = open(lanes.path, O_RDONLY | O_CLOEXEC);
  std::vector<unsigned char> input(kInputBlock);
  std::vector<unsigned char> output(kOutputBlock);
  z_stream stream{};
  const bool ready = fd >= 0 && inflateInit2(&stream, -MAX_WBITS) == Z_OK;
  size_t i = lanes.Next();
  // A lane that cannot start fails at the first entry it would take.
  if (!ready && i < lanes.entries.size()) lanes.Fail(i);
  for (; ready && i < lanes.entries.size(); i = lanes.Next()) {
    if (lanes.failed.load(std::memory_order_relaxed) >= 0) break;
    if (!CheckEntry(fd, lanes.entries[i], stream, input.data(), output.data())) {
      lanes.Fail(i);
      break;
    }
  }
  if (ready) inflateEnd(&stream);
  if (fd >= 0) close(fd);
}

int Usage() {
  std::fputs(
      "usage: inflate-floor [--lanes N] ARCHIVE\n"
      "       inflate-floor --write[-meta] ARCHIVE DEST\n",
      stderr);
  return 64;
}

}  // namespace

int main(int argc, char** argv) {
  Lanes lanes;
  const char* mode = argc > 1 ? argv[1] : "";
  const bool meta = std::strcmp(mode, "--write-meta") == 0;
  const bool writing = meta || std::strcmp(mode, "--write") == 0;
  int at = 1;
  if (writing) {
    if (argc != 4) return Usage();
    at = 2;
  } else {
    if (at + 1 < argc && std::strcmp(argv[at], "--lanes") == 0) {
      char* end = nullptr;
      const long wanted = std::strtol(argv[at + 1], &end, 10);
      if (*end != '\0' || wanted < 1 || wanted > 64) return Usage();
      lanes.count = static_cast<size_t>(wanted);
      at += 2;
    }
    if (argc != at + 1 || std::strncmp(argv[at], "--", 2) == 0) return Usage();
  }
  lanes.path = argv[at];
  const int fd = open(lanes.path, O_RDONLY | O_CLOEXEC);
  if (fd < 0 || !ReadDirectory(fd, lanes.entries)) {
    std::fputs("inflate-floor: cannot read the archive's directory\n", stderr);
    return 1;
  }
  close(fd);
  if (writing) {
    std::vector<unsigned char> output(kOutputBlock, 0x5A);
    for (const Entry& entry : lanes.entries) {
      if (!WriteEntry(argv[3], entry, output.data(), meta)) {
        std::fprintf(stderr, "inflate-floor: %s failed\n", entry.name.c_str());
        return 1;
      }
    }
    return 0;
  }
  std::vector<std::thread> threads;
  for (size_t lane = 1; lane < lanes.count; ++lane) {
    threads.emplace_back(RunLane, std::ref(lanes));
  }
  RunLane(lanes);
  for (std::thread& thread : threads) thread.join();
  const long failed = lanes.failed.load();
  if (failed >= 0) {
    std::fprintf(stderr, "inflate-floor: %s failed\n",
                 lanes.entries[static_cast<size_t>(failed)].name.c_str());
    return 1;
  }
  return 0;
}

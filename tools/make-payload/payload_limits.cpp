#include "tools/make-payload/payload_limits.h"

#include <cstdio>

namespace {

// "N bytes (M.M MB)": the exact figure, and the one a person compares.
std::string BytesAndMegabytes(uint64_t bytes) {
  char text[64];
  std::snprintf(text, sizeof(text), "%llu bytes (%.1f MB)", static_cast<unsigned long long>(bytes),
                static_cast<double>(bytes) / (1024.0 * 1024.0));
  return text;
}

}  // namespace

std::vector<std::string> CheckPayloadLimits(uint64_t archiveBytes, uint64_t entryCount) {
  std::vector<std::string> problems;
  if (archiveBytes > kMaxPayloadBytes) {
    problems.push_back("archive: " + BytesAndMegabytes(archiveBytes) + ", more than the " +
                       BytesAndMegabytes(kMaxPayloadBytes) +
                       " the installer can carry: the 32-bit installer maps its whole "
                       "executable, payload included, into 2 GB of address space and would "
                       "fail to start or to extract");
  }
  if (entryCount > kMaxPayloadEntries) {
    problems.push_back("archive: " + std::to_string(entryCount) + " entries, more than the " +
                       std::to_string(kMaxPayloadEntries) +
                       " a ZIP archive counts without 64-bit records, which make-payload does "
                       "not write; pack some of the files into fewer, larger ones");
  }
  return problems;
}

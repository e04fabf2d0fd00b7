// How large a payload the 32-bit installer can carry. Windows maps
// installer.exe into the process whole and in one piece, the payload
// resource with it, and staging writes the archive from that mapping; what
// the image leaves of the 2 GB address space must hold the system's
// libraries, heaps, thread stacks and the extraction's buffers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Measured under Wine with the 32-bit build: an archive of 1856 MB installed,
// at 1920 MB the extraction could no longer allocate its buffers, and from
// 1984 MB on the program did not start. The limit keeps 320 MB below the
// largest that installed, for what a real Windows adds to the process and
// Wine does not: more system libraries, input methods, a virus scanner's
// hooks, the shell extensions the folder chooser loads.
constexpr uint64_t kMaxPayloadBytes = 1536ULL * 1024 * 1024;

// The most entries a ZIP archive's end record counts. Past it the count is
// only in 64-bit records, which make-payload never writes and which a plain
// writer leaves out: its count wraps, and the engine then extracts nothing
// and reports success.
constexpr uint64_t kMaxPayloadEntries = 0xFFFF;

// One line per limit the archive exceeds, each giving the archive's figure
// and the limit (sizes in bytes and in MB of 1,048,576 bytes); empty when
// the archive is within both.
std::vector<std::string> CheckPayloadLimits(uint64_t archiveBytes, uint64_t entryCount);

// A block written in pieces with a look at a stop before each: staging a
// payload of hundreds of MB in one write would not notice a close until
// the whole had been written.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>

enum class WriteOutcome { kWritten, kFailed, kStopped };

// Writes size bytes through writePiece(bytes, count), count at most
// pieceSize (0: all at once), and asks stop (may be empty) before each
// piece. Stops at the first piece that fails or the first true answer.
template <typename WritePiece>
WriteOutcome WriteInPieces(const char* bytes, size_t size, size_t pieceSize,
                           const std::function<bool()>& stop, WritePiece&& writePiece) {
  if (pieceSize == 0) pieceSize = size;
  for (size_t done = 0; done < size;) {
    if (stop && stop()) return WriteOutcome::kStopped;
    const size_t count = std::min(pieceSize, size - done);
    if (!writePiece(bytes + done, count)) return WriteOutcome::kFailed;
    done += count;
  }
  return WriteOutcome::kWritten;
}

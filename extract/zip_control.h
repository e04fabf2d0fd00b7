// The ZIP control instance as the extraction sees it: its window and the
// identifiers by which the installer addresses it.
#pragma once

#include <cstdint>
#include <string>

struct ZipControl {
  void* window = nullptr;  // the control's HWND
  uint32_t formId = 0;
  uint32_t controlId = 0;
  // Whether the handler of its progress event may return a value, and so
  // ask the extraction to stop.
  bool reportsMayStop = true;
};

// The control's decompress operation: extracts archivePath into
// destinationFolder, each report raised as the control's ExtractProgress
// event (event 1) on the calling thread; failure, when given, says why an
// extraction failed; session, when given, lets another thread stop it and
// undo it, and holds the removal of what it replaced. Windows only.
struct ExtractionFailure;
class ExtractionSession;
int32_t ExtractArchive(const ZipControl& control, const std::string& archivePath,
                       const std::string& destinationFolder, ExtractionFailure* failure = nullptr,
                       ExtractionSession* session = nullptr);

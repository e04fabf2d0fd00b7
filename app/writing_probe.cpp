#include "app/writing_probe.h"

#include "app/install_checks.h"
#include "extract/extract_archive.h"

WritingVerdict ProbeWriting(const std::string& installFolder, const WritingOps& ops) {
  // The nearest existing level, and the first missing one below it.
  std::string existing = EntryTarget(installFolder, "");
  std::string firstMissing;
  while (!existing.empty() && !ops.exists(existing)) {
    firstMissing = existing;
    existing = ParentFolder(existing);
  }
  if (existing.empty()) return {};
  if (firstMissing.empty()) {
    if (ops.tryFile(existing) == FileFailure::kAccessDenied) return {true, existing};
    return {};
  }
  const FileFailure made = ops.makeFolder(firstMissing);
  if (made == FileFailure::kAccessDenied) return {true, existing};
  if (made != FileFailure::kNone) return {};
  const FileFailure file = ops.tryFile(firstMissing);
  ops.removeFolder(firstMissing);
  if (file == FileFailure::kAccessDenied) return {true, firstMissing};
  return {};
}

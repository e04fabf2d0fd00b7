// Whether Windows lets the installation write where it will, tried as the
// extraction itself begins: the first missing level of the installation
// folder is made, then a file in it, and both go again. Where the folder
// exists, a file in it. A folder that takes folders but not files (the
// system drive's root, for a user without elevation) thus passes, since the
// extraction makes its folder there and writes inside that. Plain rule over
// the file-system operations the caller gives.
#pragma once

#include <functional>
#include <string>

#include "platform/file_failure.h"

struct WritingOps {
  std::function<bool(const std::string& path)> exists;
  // Makes the folder (ending in a backslash): kNone when made.
  std::function<FileFailure(const std::string& folder)> makeFolder;
  // A new file in folder that is gone again on return: kNone when allowed.
  std::function<FileFailure(const std::string& folder)> tryFile;
  std::function<void(const std::string& folder)> removeFolder;
};

struct WritingVerdict {
  bool refused = false;
  std::string folder;  // the folder that refused, ending in a backslash
};

// Only a refusal of access counts: any other failure is the installation's
// to meet and report, and a check must not be stricter than it.
WritingVerdict ProbeWriting(const std::string& installFolder, const WritingOps& ops);

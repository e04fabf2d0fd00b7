#include "tools/make-payload/product_folder.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "tools/make-payload/cp936.h"
#include "tools/make-payload/payload_check.h"

namespace fs = std::filesystem;

namespace {

bool ListLevel(const fs::path& folder, const std::string& prefix, std::vector<FolderItem>* items,
               std::string* error) {
  std::error_code failure;
  for (fs::directory_iterator it(folder, failure), end; !failure && it != end;
       it.increment(failure)) {
    const fs::path path = it->path();
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
      *error = "cannot read " + path.string();
      return false;
    }
    FolderItem item{prefix + path.filename().string(), path.string(),
                    static_cast<int64_t>(info.st_mtime)};
    if (S_ISDIR(info.st_mode)) {
      item.name += '/';
      items->push_back(item);
      if (!ListLevel(path, item.name, items, error)) return false;
    } else if (S_ISREG(info.st_mode)) {
      items->push_back(item);
    } else {
      *error = "neither a file nor a folder: " + path.string();
      return false;
    }
  }
  if (failure) *error = "cannot read the folder " + folder.string() + ": " + failure.message();
  return !failure;
}

}  // namespace

bool ListProductFolder(const std::string& root, std::vector<FolderItem>* items,
                       std::string* error) {
  items->clear();
  if (!fs::is_directory(root)) {
    *error = "not a folder: " + root;
    return false;
  }
  return ListLevel(root, "", items, error);
}

void SortPayloadOrder(const std::string& productExecutable, std::vector<FolderItem>* items) {
  std::sort(items->begin(), items->end(), [&](const FolderItem& a, const FolderItem& b) {
    const bool aFirst = a.name == productExecutable, bFirst = b.name == productExecutable;
    if (aFirst != bFirst) return aFirst;
    return a.name < b.name;
  });
}

bool FolderPayloadEntries(const std::string& root, const int64_t* fixedTime,
                          std::vector<ZipEntry>* entries, std::string* error) {
  std::vector<FolderItem> items;
  if (!ListProductFolder(root, &items, error)) return false;
  SortPayloadOrder(kProductExecutable, &items);
  entries->clear();
  for (const FolderItem& item : items) {
    ZipEntry entry;
    if (!Utf8ToCp936(item.name, &entry.name)) {
      *error = item.path + ": the name has no code-page-936 form, which the installer needs";
      return false;
    }
    if (!IsFolderName(item.name)) entry.sourcePath = item.path;
    entry.stamp = DosDateTimeFromUnix(fixedTime != nullptr ? *fixedTime : item.modified);
    entries->push_back(entry);
  }
  return true;
}

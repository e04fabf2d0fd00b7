#include "tools/make-payload/product_folder.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "tools/make-payload/cp936.h"
#include "tools/make-payload/payload_check.h"

namespace fs = std::filesystem;

namespace {

// A symbolic link's text for a message, cut short: a link made by mistake
// can hold thousands of characters.
std::string LinkText(const fs::path& link) {
  std::error_code failure;
  std::string text = fs::read_symlink(link, failure).string();
  if (text.size() > 80) text = text.substr(0, 77) + "...";
  return text;
}

bool Inside(const fs::path& path, const fs::path& root) {
  const auto mismatch = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
  return mismatch.first == root.end();
}

// Walks one folder level. Links are followed to what they name, which must
// be inside the product's folder; a folder reached again below itself is a
// loop. open holds the real paths of the folders being walked.
class Lister {
 public:
  Lister(fs::path root, std::vector<FolderItem>* items, std::string* error)
      : root_(std::move(root)), items_(items), error_(error) {}

  bool List(const fs::path& folder, const std::string& prefix) {
    std::error_code failure;
    const fs::path real = fs::canonical(folder, failure);
    if (failure)
      return Fail("cannot read the folder " + folder.string() + ": " + failure.message());
    if (std::find(open_.begin(), open_.end(), real) != open_.end()) {
      return Fail("link \"" + prefix.substr(0, prefix.size() - 1) +
                  "\" makes a loop: it leads to a folder that holds it");
    }
    open_.push_back(real);
    for (fs::directory_iterator it(folder, failure), end; !failure && it != end;
         it.increment(failure)) {
      if (!Add(it->path(), prefix)) return false;
    }
    open_.pop_back();
    if (failure)
      return Fail("cannot read the folder " + folder.string() + ": " + failure.message());
    return true;
  }

 private:
  bool Add(const fs::path& path, const std::string& prefix) {
    FolderItem item{prefix + path.filename().string(), path.string(), 0};
    std::error_code failure;
    if (fs::is_symlink(fs::symlink_status(path, failure))) {
      const fs::path target = fs::canonical(path, failure);
      if (failure) {
        return Fail("link \"" + item.name + "\" -> \"" + LinkText(path) + "\": " +
                    (failure == std::errc::too_many_symbolic_link_levels
                         ? "a loop of links"
                         : "leads to nothing (" + failure.message() + ")"));
      }
      if (!Inside(target, root_)) {
        return Fail("link \"" + item.name + "\" -> \"" + LinkText(path) +
                    "\" leads outside the product folder");
      }
    }
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return Fail("cannot read " + path.string());
    item.modified = static_cast<int64_t>(info.st_mtime);
    if (S_ISDIR(info.st_mode)) {
      item.name += '/';
      items_->push_back(item);
      return List(path, item.name);
    }
    if (!S_ISREG(info.st_mode)) return Fail("neither a file nor a folder: " + path.string());
    items_->push_back(item);
    return true;
  }

  bool Fail(const std::string& error) {
    *error_ = error;
    return false;
  }

  const fs::path root_;
  std::vector<FolderItem>* items_;
  std::string* error_;
  std::vector<fs::path> open_;
};

}  // namespace

bool ListProductFolder(const std::string& root, std::vector<FolderItem>* items,
                       std::string* error) {
  items->clear();
  std::error_code failure;
  const fs::path real = fs::canonical(root, failure);
  if (failure || !fs::is_directory(real)) {
    *error = "not a folder: " + root;
    return false;
  }
  return Lister(real, items, error).List(root, "");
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

// A product's folder as payload entries: what is in it, and the order the
// payload carries it in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/make-payload/zip_writer.h"

struct FolderItem {
  std::string name;      // UTF-8, "/" between levels; a folder's name ends with "/"
  std::string path;      // where it is on this machine
  int64_t modified = 0;  // seconds since 1970-01-01 UTC
};

// Every file and folder below root, in no particular order; a symbolic link
// is carried as what it names. False, with a reason naming the item, for an
// item that is neither a file nor a folder, a folder that cannot be read,
// and a link that leads nowhere, outside root or into a loop.
bool ListProductFolder(const std::string& root, std::vector<FolderItem>* items, std::string* error);

// The payload's order: the product's executable first when it is at the
// root, then every item by the bytes of its name, which puts each folder
// right before its contents and does not depend on the machine's locale.
void SortPayloadOrder(const std::string& productExecutable, std::vector<FolderItem>* items);

// The payload's entries for the folder at root, in the payload's order: names
// in code page 936, files carried as they are, each entry with its item's
// time or, when fixedTime is given, that time. False, with a reason naming
// the item, when an item cannot be listed or its name has no code-page-936
// form.
bool FolderPayloadEntries(const std::string& root, const int64_t* fixedTime,
                          std::vector<ZipEntry>* entries, std::string* error);

// make-payload: writes and checks the installer's payload archive.
//
//   make-payload [-C base-folder] -o archive.zip recipe.txt   the stand-in product
//   make-payload --folder product-folder -o archive.zip       a product's folder
//   make-payload --check archive.zip                          any payload archive
//   make-payload --checksum archive.zip -o archive.crc32      its CRC-32, 4 bytes LE
//
// The installer compares the checksum with its payload before it writes
// anything, so that a damaged download is found before a half installation.
//
// An archive from a recipe gives every entry one fixed MS-DOS date and time;
// one from a folder gives each entry its file's time, or the time in
// SOURCE_DATE_EPOCH when that is set. Either way the same inputs give the
// same bytes. The archive is written under a temporary name and renamed, so
// a failed run never leaves a half-written archive behind. --deflater zlib
// compresses with zlib instead of libdeflate, for comparing the two.
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/make-payload/cp936.h"
#include "tools/make-payload/packing_progress.h"
#include "tools/make-payload/payload_check.h"
#include "tools/make-payload/payload_manifest.h"
#include "tools/make-payload/product_folder.h"
#include "tools/make-payload/zip_writer.h"

namespace {

constexpr char kUsage[] =
    "usage: make-payload [--deflater libdeflate|zlib] [-C base-folder] -o archive.zip recipe.txt\n"
    "       make-payload [--deflater libdeflate|zlib] --folder product-folder -o archive.zip\n"
    "       make-payload --check archive.zip\n"
    "       make-payload --checksum archive.zip -o archive.crc32\n";

struct Options {
  std::string baseFolder = ".";
  std::string output;
  std::string recipe;
  std::string folder;
  std::string check;
  std::string checksum;
  Deflater deflater = Deflater::kLibdeflate;
};

bool ParseDeflater(const std::string& name, Deflater* deflater) {
  if (name != "libdeflate" && name != "zlib") return false;
  *deflater = name == "zlib" ? Deflater::kZlib : Deflater::kLibdeflate;
  return true;
}

bool ParseOptions(int argc, char** argv, Options* options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if ((arg == "-C" || arg == "-o" || arg == "--folder" || arg == "--check" ||
         arg == "--checksum") &&
        hasValue) {
      const std::string value = argv[++i];
      if (arg == "--checksum") options->checksum = value;
      if (arg == "-C") options->baseFolder = value;
      if (arg == "-o") options->output = value;
      if (arg == "--folder") options->folder = value;
      if (arg == "--check") options->check = value;
    } else if (arg == "--deflater" && hasValue) {
      if (!ParseDeflater(argv[++i], &options->deflater)) return false;
    } else if (options->recipe.empty() && !arg.empty() && arg[0] != '-') {
      options->recipe = arg;
    } else {
      return false;
    }
  }
  const int modes = !options->recipe.empty() + !options->folder.empty() + !options->check.empty() +
                    !options->checksum.empty();
  return modes == 1 && options->check.empty() != options->output.empty();
}

std::string Resolve(const std::string& base, const std::string& path) {
  return path[0] == '/' ? path : base + "/" + path;
}

// Reads every source of the recipe and puts names (and marked texts) into
// code page 936.
bool LoadRecipeEntries(const Options& options, std::vector<ZipEntry>* entries, std::string* error) {
  std::string recipe;
  std::vector<ManifestLine> lines;
  if (!ReadWholeFile(options.recipe, &recipe)) {
    *error = "cannot read the recipe";
    return false;
  }
  if (!ParseManifest(recipe, &lines, error)) return false;
  const DosDateTime stamp = MakeDosDateTime(2013, 7, 16, 23, 40, 38);
  for (const ManifestLine& line : lines) {
    ZipEntry entry;
    entry.stamp = stamp;
    if (!Utf8ToCp936(line.name, &entry.name)) {
      *error = "name not representable in code page 936: " + line.name;
      return false;
    }
    if (!line.source.empty()) {
      const std::string source = Resolve(options.baseFolder, line.source);
      std::string bytes;
      if (!ReadWholeFile(source, &bytes)) {
        *error = "cannot read " + source;
        return false;
      }
      if (!line.windowsText) {
        entry.content = bytes;
      } else if (!ToWindowsText(bytes, &entry.content)) {
        *error = "text not representable in code page 936: " + line.source;
        return false;
      }
    }
    entries->push_back(entry);
  }
  return true;
}

// SOURCE_DATE_EPOCH, when set: a whole number of seconds since 1970.
bool SourceDateEpoch(int64_t* seconds, std::string* error) {
  const char* value = std::getenv("SOURCE_DATE_EPOCH");
  if (value == nullptr || *value == '\0') return false;
  char* end = nullptr;
  *seconds = std::strtoll(value, &end, 10);
  if (*end != '\0') *error = std::string("SOURCE_DATE_EPOCH is not a number: ") + value;
  return true;
}

bool LoadFolderEntries(const Options& options, std::vector<ZipEntry>* entries, std::string* error) {
  int64_t epoch = 0;
  const bool fixedTime = SourceDateEpoch(&epoch, error);
  if (!error->empty()) return false;
  return FolderPayloadEntries(options.folder, fixedTime ? &epoch : nullptr, entries, error);
}

bool WriteArchive(const Options& options, const std::vector<ZipEntry>& entries, std::string* error,
                  const EntryProgress& progress = {}) {
  const std::string temporary = options.output + ".partial";
  if (!WriteZipArchive(entries, options.deflater, temporary, error, progress)) {
    std::remove(temporary.c_str());
    return false;
  }
  if (std::rename(temporary.c_str(), options.output.c_str()) != 0) {
    *error = "cannot write " + options.output;
    return false;
  }
  return true;
}

// The whole archive's CRC-32 (zlib's), written as four bytes, least
// significant first.
int WriteChecksum(const std::string& archive, const std::string& output) {
  std::string bytes;
  if (!ReadWholeFile(archive, &bytes)) {
    std::fprintf(stderr, "make-payload: cannot read %s\n", archive.c_str());
    return 1;
  }
  uLong crc = crc32(0, Z_NULL, 0);
  // zlib takes at most 4 GB less one byte per call.
  for (size_t done = 0; done < bytes.size();) {
    const uInt part = static_cast<uInt>(std::min<size_t>(bytes.size() - done, 1u << 30));
    crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.data() + done), part);
    done += part;
  }
  const unsigned char sum[4] = {
      static_cast<unsigned char>(crc), static_cast<unsigned char>(crc >> 8),
      static_cast<unsigned char>(crc >> 16), static_cast<unsigned char>(crc >> 24)};
  FILE* file = std::fopen(output.c_str(), "wb");
  const bool written = file != nullptr && std::fwrite(sum, 1, 4, file) == 4;
  if (file == nullptr || std::fclose(file) != 0 || !written) {
    std::fprintf(stderr, "make-payload: cannot write %s\n", output.c_str());
    return 1;
  }
  return 0;
}

int Check(const std::string& archive) {
  const std::vector<std::string> problems = CheckPayloadArchive(archive);
  for (const std::string& problem : problems) {
    std::fprintf(stderr, "make-payload: %s: %s\n", archive.c_str(), problem.c_str());
  }
  if (!problems.empty()) {
    std::fprintf(stderr,
                 "make-payload: %s: %zu problem(s); the installer would fail or go wrong "
                 "with this payload\n",
                 archive.c_str(), problems.size());
  }
  return problems.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, &options)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (!options.check.empty()) return Check(options.check);
  if (!options.checksum.empty()) return WriteChecksum(options.checksum, options.output);
  std::vector<ZipEntry> entries;
  std::string error;
  const bool fromFolder = !options.folder.empty();
  const bool loaded = fromFolder ? LoadFolderEntries(options, &entries, &error)
                                 : LoadRecipeEntries(options, &entries, &error);
  bool written = false;
  if (loaded && fromFolder) {
    // A product folder may take minutes to pack: say what is going on.
    PackingProgress progress(entries, stderr, isatty(STDERR_FILENO) != 0);
    progress.Begin(options.folder);
    written = WriteArchive(options, entries, &error,
                           [&progress](size_t index, bool done) { progress.Entry(index, done); });
    progress.End(options.output, written);
  } else if (loaded) {
    written = WriteArchive(options, entries, &error);
  }
  if (!written) {
    std::fprintf(stderr, "make-payload: %s: %s\n",
                 (fromFolder ? options.folder : options.recipe).c_str(), error.c_str());
    return 1;
  }
  return 0;
}

// Raw deflate streams (no zlib header), as ZIP entries carry them.
#pragma once

#include <string>

// The compressors make-payload can use. Both write standard deflate that any
// inflater, the installer's among them, reads unchanged.
enum class Deflater {
  kLibdeflate,  // libdeflate at its highest level (12): the smallest output
  kZlib,        // zlib at level 9 with the largest memory level
};

// False when the compressor fails (out of memory).
bool RawDeflate(const std::string& data, Deflater deflater, std::string* packed);

// Raw deflate streams (no zlib header), as ZIP entries carry them.
#pragma once

#include <string>

// The compressors make-payload can use. Both write standard deflate that any
// inflater, the installer's among them, reads unchanged. libdeflate is the
// default: measured on this project's machines, it made the stand-in's
// payload 23,013 bytes against zlib's 23,543, and a folder of 694 Windows
// libraries (667 MB) 190.9 MB in 125 s against zlib's 200.7 MB in 175 s.
// Zopfli, the other deflate library Debian packages, came out no smaller
// than libdeflate on a 49 MB part of that folder and took 26 times as long.
enum class Deflater {
  kLibdeflate,  // libdeflate at its highest level (12): the smallest output
  kZlib,        // zlib at level 9 with the largest memory level
};

// False when the compressor fails (out of memory).
bool RawDeflate(const std::string& data, Deflater deflater, std::string* packed);

#include "tools/make-payload/raw_deflate.h"

#include <libdeflate.h>
#include <zlib.h>

#include <memory>

namespace {

constexpr int kLibdeflateHighestLevel = 12;

struct CompressorDeleter {
  void operator()(libdeflate_compressor* compressor) const {
    libdeflate_free_compressor(compressor);
  }
};

bool LibdeflateCompress(const std::string& data, std::string* packed) {
  std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor(
      libdeflate_alloc_compressor(kLibdeflateHighestLevel));
  if (!compressor) return false;
  packed->resize(libdeflate_deflate_compress_bound(compressor.get(), data.size()));
  const size_t size = libdeflate_deflate_compress(compressor.get(), data.data(), data.size(),
                                                  &(*packed)[0], packed->size());
  packed->resize(size);
  return size != 0;
}

bool ZlibCompress(const std::string& data, std::string* packed) {
  z_stream stream{};
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, MAX_MEM_LEVEL,
                   Z_DEFAULT_STRATEGY) != Z_OK) {
    return false;
  }
  packed->resize(deflateBound(&stream, static_cast<uLong>(data.size())));
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(&(*packed)[0]);
  stream.avail_out = static_cast<uInt>(packed->size());
  const int result = deflate(&stream, Z_FINISH);
  packed->resize(stream.total_out);
  deflateEnd(&stream);
  return result == Z_STREAM_END;
}

}  // namespace

bool RawDeflate(const std::string& data, Deflater deflater, std::string* packed) {
  return deflater == Deflater::kLibdeflate ? LibdeflateCompress(data, packed)
                                           : ZlibCompress(data, packed);
}

// Linux has neither code page 936 nor the file system's table: iconv
// decodes the name, and the C library's Unicode upper case stands in for
// the table. The tests hold both builds to one table of names.
#include "platform/name_key.h"

#include <iconv.h>
#include <locale.h>
#include <wctype.h>

#include <vector>

#include "platform/name_key_text.h"

namespace {

// One converter per thread, opened once: the survey keys every name of a
// listing, and opening a converter costs more than using it.
class Cp936Decoder {
 public:
  Cp936Decoder() : converter_(iconv_open("WCHAR_T", "CP936")) {}
  ~Cp936Decoder() {
    if (Usable()) iconv_close(converter_);
  }
  Cp936Decoder(const Cp936Decoder&) = delete;
  Cp936Decoder& operator=(const Cp936Decoder&) = delete;

  // Decodes all of name into units, which has room for one unit a byte;
  // the number of units, or -1 when name is not code page 936.
  long Decode(const std::string& name, wchar_t* units) {
    if (!Usable()) return -1;
    iconv(converter_, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(name.data());
    size_t inLeft = name.size();
    char* out = reinterpret_cast<char*>(units);
    size_t outLeft = name.size() * sizeof(wchar_t);
    if (iconv(converter_, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1) || inLeft != 0) {
      return -1;
    }
    return static_cast<long>(name.size() - outLeft / sizeof(wchar_t));
  }

 private:
  bool Usable() const { return converter_ != reinterpret_cast<iconv_t>(-1); }

  iconv_t converter_;
};

}  // namespace

std::string WindowsNameKey(const std::string& ansiName) {
  static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  thread_local Cp936Decoder decoder;
  // A listing's names fit the stack; a longer text costs one allocation.
  constexpr size_t kStackUnits = 512;
  wchar_t stackUnits[kStackUnits];
  std::vector<wchar_t> heapUnits;
  wchar_t* units = stackUnits;
  if (ansiName.size() > kStackUnits) {
    heapUnits.resize(ansiName.size());
    units = heapUnits.data();
  }
  const long count = decoder.Decode(ansiName, units);
  if (count < 0 || unicode == static_cast<locale_t>(0)) return UndecodedNameKey(ansiName);
  std::string key;
  key.reserve(static_cast<size_t>(count) * 3);
  for (long i = 0; i < count; ++i) {
    AppendNameKeyUnit(static_cast<uint32_t>(towupper_l(static_cast<wint_t>(units[i]), unicode)),
                      key);
  }
  return key;
}

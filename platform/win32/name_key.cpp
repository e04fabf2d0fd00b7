#include "platform/name_key.h"

#include <windows.h>

#include <vector>

#include "platform/name_key_text.h"

// LCMapStringW with the invariant locale upper-cases as the file system
// does, whatever the user's language: CharUpperBuffW would follow the
// user's locale.
std::string WindowsNameKey(const std::string& ansiName) {
  if (ansiName.empty()) return {};
  if (ansiName.size() > 0x7FFFFFFF / 2) return UndecodedNameKey(ansiName);
  const int bytes = static_cast<int>(ansiName.size());
  // Room for the decoded name and its upper case, one unit a byte at most;
  // a listing's names fit the stack, a longer text costs one allocation.
  constexpr int kStackUnits = 512;
  wchar_t stackUnits[2 * kStackUnits];
  std::vector<wchar_t> heapUnits;
  wchar_t* decoded = stackUnits;
  if (bytes > kStackUnits) {
    heapUnits.resize(2 * ansiName.size());
    decoded = heapUnits.data();
  }
  wchar_t* upper = decoded + bytes;
  const int count =
      MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, ansiName.data(), bytes, decoded, bytes);
  if (count <= 0 ||
      LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, decoded, count, upper, count) != count) {
    return UndecodedNameKey(ansiName);
  }
  std::string key;
  key.reserve(static_cast<size_t>(count) * 3);
  for (int i = 0; i < count; ++i) AppendNameKeyUnit(upper[i], key);
  return key;
}

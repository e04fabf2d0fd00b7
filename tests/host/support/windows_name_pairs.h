// Names that Windows does or does not take for one name, for every script
// code page 936 holds letters of. The host's key, the build's duplicate
// check and the Windows build's key are all held to this one table. Single
// names without separators, so that each can be a file of its own.
#pragma once

#include <string>
#include <vector>

struct WindowsNamePair {
  const char* script;
  std::string first;
  std::string second;
  bool sameName;
};

inline std::vector<WindowsNamePair> WindowsNamePairs() {
  return {
      {"ASCII", "Juniper.ini", "jUNIPER.INI", true},
      {"ASCII", "a.txt", "b.txt", false},
      {"Greek", "Σ.txt", "σ.txt", true},
      {"Greek", "ΑΩ.txt", "αω.TXT", true},
      {"Greek alpha is no Latin a", "α.txt", "A.txt", false},
      {"Cyrillic", "Д.txt", "д.txt", true},
      {"Cyrillic outside А-я", "Ё.txt", "ё.txt", true},
      {"full-width Latin", "Ａ.txt", "ａ.txt", true},
      {"full-width is not ASCII", "Ａ.txt", "A.txt", false},
      {"Roman numerals", "Ⅸ.txt", "ⅸ.txt", true},
      {"Chinese, ASCII around it", "说明.txt", "说明.TXT", true},
      // 0xB0 0x41 and 0xB0 0x61: the second bytes are "A" and "a".
      {"Chinese, second bytes differ in ASCII case", "癆.txt", "癮.txt", false},
      // 0x81 0x5C: the second byte is a backslash.
      {"Chinese, second byte 0x5C", "乗.txt", "乗.TXT", true},
      // Pinyin's letters have no upper case in code page 936.
      {"pinyin against ASCII", "ā.txt", "A.txt", false},
      {"pinyin against ASCII", "ü.txt", "U.txt", false},
      {"pinyin tones differ", "ǚ.txt", "ü.txt", false},
  };
}

// What the key must also get right, beyond single names: "/" and "\\" are
// one separator, and a name the code page cannot decode is one name only
// with itself in another ASCII case.
inline std::vector<WindowsNamePair> WindowsNameKeyPairs() {
  return {
      {"path", "配置/Σ.txt", "配置\\σ.TXT", true},
      {"path", "lib/a.dll", "lib/sub/a.dll", false},
      {"undecodable", "a\xFF.txt", "A\xFF.TXT", true},
      {"undecodable", "a\xFE", "a\xFD", false},
      // "中" is 0xD6 0xD0; its key's UTF-8 is these bytes, which end in a
      // lead byte without its second byte.
      {"undecodable against its bytes' UTF-8", "\xE4\xB8\xAD", "中", false},
  };
}

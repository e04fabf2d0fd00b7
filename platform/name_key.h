// Names compared as Windows compares them.
#pragma once

#include <string>

// A key for a name or a relative path in the ANSI code page (936 where the
// installer is meant to run): two names have equal keys exactly when
// Windows takes them for one name. NTFS upper-cases each UTF-16 unit with
// one language-neutral table, so "Σ" and "σ", "Д" and "д", "Ａ" and "ａ" are
// one name as much as "A" and "a" are, and different characters never are.
//
// The key is the UTF-8 of the upper-cased name with "/" written "\\": a key
// splits at its "\\" bytes wherever its name splits at separators, and at
// no other byte. A name that the code page cannot decode keeps its ASCII
// characters (letters upper-cased) and writes every other byte, and the
// byte after a lead byte, as a code point that no decoded name holds; so
// its key equals no key of a decodable name.
std::string WindowsNameKey(const std::string& ansiName);

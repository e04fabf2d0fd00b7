#include "platform/win32/error_trace.h"

#include <windows.h>

void WriteErrorTrace(const std::string& text) {
  HANDLE standardError = GetStdHandle(STD_ERROR_HANDLE);
  if (standardError == nullptr || standardError == INVALID_HANDLE_VALUE) return;
  const std::string line = "installer.exe: " + text + "\r\n";
  DWORD written = 0;
  WriteFile(standardError, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

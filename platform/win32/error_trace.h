// A line on the process's standard error, where it has one: a program
// started from a console or by a test harness. An end with exit code -1
// then leaves a trace even when no message box could be shown (no display,
// no window station). Started from the desktop, the installer has no
// standard error and nothing is written.
#pragma once

#include <string>

void WriteErrorTrace(const std::string& text);

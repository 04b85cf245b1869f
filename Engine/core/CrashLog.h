#pragma once
#include <string>

// Writes the current call stack (up to 25 frames, this function left out) as
// UTF-8 text with a signature. Frames without a symbol or line are skipped.
void writeCrashLog(const std::wstring& fileName);

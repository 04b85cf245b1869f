#pragma once
#include <cstdarg>
#include <cstddef>
#include <string>

// printf formatting with the Windows meaning in wide formats: "%s" takes a
// wide string (const wchar_t*), "%S" a narrow one (const char*), "%c" a wide
// character, "%C" a narrow one. "%hs"/"%ls" and "%hc"/"%lc" force the width.
// The result is cut to bufferChars - 1 characters (always terminated).
// Text from outside (chat, names, scripts) must only ever be an argument.
std::wstring formatWide(size_t bufferChars, const wchar_t* format, ...);
std::wstring vformatWide(size_t bufferChars, const wchar_t* format, va_list args);

// Narrow printf ("%s" narrow, "%S" wide), cut to bufferBytes - 1 bytes.
std::string formatNarrow(size_t bufferBytes, const char* format, ...);
std::string vformatNarrow(size_t bufferBytes, const char* format, va_list args);

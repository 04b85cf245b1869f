#pragma once
#include <cstdint>
#include <string>

// Narrow strings are UTF-8 on this platform (the "ANSI" code page at the
// file-system and script edges). Wide strings are std::wstring (UTF-32);
// where behaviour depends on UTF-16 code units, convert with toUtf16.
std::wstring toWide(const std::string& narrow);
std::string toNarrow(const std::wstring& wide);
std::u16string toUtf16(const std::wstring& wide);
std::wstring fromUtf16(const std::u16string& utf16);
// Number of UTF-16 code units the string takes.
size_t utf16Length(const std::wstring& wide);

std::wstring& trimLeft(std::wstring& s);
std::wstring& trimRight(std::wstring& s);
std::wstring& trim(std::wstring& s);
std::wstring removeQuotes(const std::wstring& s);
std::wstring toLowerCopy(const std::wstring& s);
// MurmurHash2, seed 123456789, over the UTF-16 code units as little-endian bytes.
uint32_t hashString(const std::wstring& s);
uint32_t murmurHash2(const void* data, size_t length, uint32_t seed);
bool isNumber(const std::wstring& s);
// True when the first file was written after the second; throws
// std::filesystem::filesystem_error when either is missing.
bool isFileNewer(const std::string& first, const std::string& second);

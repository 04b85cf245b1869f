/*
 * Converts text between UTF-8, wide strings with one code point per element and UTF-16, and adds
 * trimming, hashing and small string and file checks. Malformed bytes and values above 0x10FFFF do
 * not make a conversion fail: they become U+FFFD, while lone surrogates pass through. hashString
 * goes through toUtf16, so its result does not depend on the width of wchar_t.
 */
#include "core/StringUtils.h"

#include <cstring>
#include <cwctype>
#include <filesystem>

namespace {
constexpr wchar_t kReplacement = 0xFFFD;

// Six ASCII blanks, whatever the locale; a no-break space is not trimmed.
bool isTrimSpace(wchar_t c) {
    return c == L' ' || c == L'\t' || c == L'\n' || c == L'\v' || c == L'\f' || c == L'\r';
}
}  // namespace

// The lead byte gives the count of continuation bytes and the top bits; each continuation byte
// adds six more. C3 A9 gives need 1 and cp 3, then (3 << 6) | 0x29 = 0xE9.
std::wstring toWide(const std::string& narrow) {
    std::wstring out;
    out.reserve(narrow.size());
    const auto* s = reinterpret_cast<const unsigned char*>(narrow.data());
    size_t n = narrow.size();
    for (size_t i = 0; i < n;) {
        unsigned char c = s[i];
        if (c < 0x80) {
            out.push_back(c);
            ++i;
            continue;
        }
        size_t need;
        uint32_t cp;
        if ((c & 0xE0) == 0xC0) {
            need = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            need = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            need = 3;
            cp = c & 0x07;
        } else {
            // A stray continuation byte, or a lead of F8 and up, costs one replacement and one
            // byte.
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        bool ok = true;
        {
            for (size_t k = 1; k <= need; ++k) {
                if (i + k >= n || (s[i + k] & 0xC0) != 0x80) {
                    ok = false;
                    break;
                }
                cp = (cp << 6) | (s[i + k] & 0x3F);
            }
        }
        // Only the lead byte is skipped, so the byte that broke the sequence is decoded on its
        // own: C3 41 gives U+FFFD and then A.
        if (!ok) {
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        // Overlong forms and out-of-range values are not characters. Encoded
        // surrogates are kept: they carry lone UTF-16 units through.
        bool overlong = (need == 1 && cp < 0x80) || (need == 2 && cp < 0x800) || (need == 3 && cp < 0x10000);
        // Here the whole sequence is consumed for one replacement: C0 80 decodes to 0, which is
        // below 0x80.
        if (overlong || cp > 0x10FFFF) {
            out.push_back(kReplacement);
        } else {
            out.push_back(static_cast<wchar_t>(cp));
        }
        i += need + 1;
    }
    return out;
}

// The size of the value picks one to four bytes. Surrogates take the three-byte form, which toWide
// reads back unchanged. U+20AC becomes E2 82 AC.
std::string toNarrow(const std::wstring& wide) {
    std::string out;
    out.reserve(wide.size());
    for (wchar_t wc : wide) {
        uint32_t cp = static_cast<uint32_t>(wc);
        if (cp > 0x10FFFF)
            cp = kReplacement;
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

std::u16string toUtf16(const std::wstring& wide) {
    std::u16string out;
    out.reserve(wide.size());
    for (wchar_t wc : wide) {
        uint32_t cp = static_cast<uint32_t>(wc);
        if (cp > 0x10FFFF)
            cp = kReplacement;
        if (cp >= 0x10000) {
            // Taking off 0x10000 leaves 20 bits, ten for each half: 0x1F600 leaves 0xF600, which
            // gives D83D and DE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 | (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 | (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

std::wstring fromUtf16(const std::u16string& utf16) {
    std::wstring out;
    out.reserve(utf16.size());
    for (size_t i = 0; i < utf16.size(); ++i) {
        char16_t u = utf16[i];
        // The bounds test comes before the look ahead, so a high surrogate at the very end is
        // taken as a lone one.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
            uint32_t cp = 0x10000 + ((static_cast<uint32_t>(u) - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            out.push_back(static_cast<wchar_t>(cp));
            ++i;
        } else {
            // A lone surrogate stays the code unit it was.
            out.push_back(static_cast<wchar_t>(u));
        }
    }
    return out;
}

// Counts without converting; a value above 0x10FFFF counts as 1 because toUtf16 replaces it with
// one unit.
size_t utf16Length(const std::wstring& wide) {
    size_t n = 0;
    for (wchar_t wc : wide)
        n += (static_cast<uint32_t>(wc) >= 0x10000 && static_cast<uint32_t>(wc) <= 0x10FFFF) ? 2 : 1;
    return n;
}

std::wstring& trimLeft(std::wstring& s) {
    size_t i = 0;
    while (i < s.size() && isTrimSpace(s[i]))
        ++i;
    s.erase(0, i);
    return s;
}

std::wstring& trimRight(std::wstring& s) {
    size_t n = s.size();
    while (n > 0 && isTrimSpace(s[n - 1]))
        --n;
    s.resize(n);
    return s;
}

// The right side goes first, so the erase at the front has fewer characters to move.
std::wstring& trim(std::wstring& s) {
    return trimLeft(trimRight(s));
}

std::wstring removeQuotes(const std::wstring& s) {
    std::wstring out;
    out.reserve(s.size());
    for (wchar_t c : s)
        if (c != L'"')
            out.push_back(c);
    return out;
}

std::wstring toLowerCopy(const std::wstring& s) {
    std::wstring out = s;
    for (wchar_t& c : out)
        c = static_cast<wchar_t>(std::towlower(c));
    return out;
}

uint32_t murmurHash2(const void* key, size_t length, uint32_t seed) {
    const uint32_t m = 1540483477u;
    const int r = 24;
    uint32_t h = seed ^ static_cast<uint32_t>(length);
    const auto* data = static_cast<const unsigned char*>(key);
    while (length >= 4) {
        // Bytes are assembled low first, so the hash is the same on either byte order.
        uint32_t k = static_cast<uint32_t>(data[0]) | (static_cast<uint32_t>(data[1]) << 8) |
                     (static_cast<uint32_t>(data[2]) << 16) | (static_cast<uint32_t>(data[3]) << 24);
        k *= m;
        k ^= k >> r;
        k *= m;
        h *= m;
        h ^= k;
        data += 4;
        length -= 4;
    }
    // The one to three bytes left over are folded in from the last down, then multiplied once;
    // with none left this step is skipped.
    switch (length) {
        case 3:
            h ^= static_cast<uint32_t>(data[2]) << 16;
            [[fallthrough]];
        case 2:
            h ^= static_cast<uint32_t>(data[1]) << 8;
            [[fallthrough]];
        case 1:
            h ^= data[0];
            h *= m;
    }
    h ^= h >> 13;
    h *= m;
    h ^= h >> 15;
    return h;
}

uint32_t hashString(const std::wstring& s) {
    std::u16string units = toUtf16(s);
    std::string bytes;
    bytes.reserve(units.size() * 2);
    // Low byte first, so L"ab" is hashed as 61 00 62 00.
    for (char16_t u : units) {
        bytes.push_back(static_cast<char>(u & 0xFF));
        bytes.push_back(static_cast<char>(u >> 8));
    }
    return murmurHash2(bytes.data(), bytes.size(), 123456789u);
}

// An empty string passes; a sign, a decimal point or a non-ASCII digit fails.
bool isNumber(const std::wstring& s) {
    for (wchar_t c : s)
        if (c < L'0' || c > L'9')
            return false;
    return true;
}

// Equal write times give false.
bool isFileNewer(const std::string& first, const std::string& second) {
    return std::filesystem::last_write_time(first) > std::filesystem::last_write_time(second);
}

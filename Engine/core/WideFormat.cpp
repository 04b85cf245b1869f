/*
 * Formats printf-style text as if into a fixed buffer: a size of n gives at most n - 1 characters
 * and the rest is cut. The wide path parses each conversion into a Spec, then putConversion takes
 * the matching argument and writes through Out, which enforces the limit. Numbers go to snprintf
 * as a rebuilt narrow conversion; strings, characters and pointers are padded here. The helpers
 * share one va_list by reference, so a read of the wrong type would upset the arguments after it.
 * The narrow path relies on vsnprintf and then tidies the cut.
 */
#include "core/WideFormat.h"
#include "core/StringUtils.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>

namespace {

// Appends up to the output limit; the limit is the buffer size less the
// terminator the Windows routines keep.
struct Out {
    std::wstring text;
    size_t limit;
    bool full() const { return text.size() >= limit; }
    void put(wchar_t c) {
        if (!full())
            text.push_back(c);
    }
    void put(const std::wstring& s) {
        for (wchar_t c : s) {
            if (full())
                return;
            text.push_back(c);
        }
    }
};

// padChar fills only the left side; fill after the text is always blanks. A body wider than the
// field is written whole.
void padded(Out& out, const std::wstring& body, int width, bool left, wchar_t padChar = L' ') {
    int pad = width > static_cast<int>(body.size()) ? width - static_cast<int>(body.size()) : 0;
    if (!left)
        for (int i = 0; i < pad; ++i)
            out.put(padChar);
    out.put(body);
    if (left)
        for (int i = 0; i < pad; ++i)
            out.put(L' ');
}

std::wstring asciiToWide(const char* s) {
    std::wstring w;
    for (; *s; ++s)
        w.push_back(static_cast<unsigned char>(*s));
    return w;
}

// One conversion's specification, as read after its '%'.
struct Spec {
    enum Len { None, H, HH, L_, LL, BigL, Z, J, T };
    std::string flags;
    // For width and precision, -1 means not given; a precision of 0 is a real value and empties a
    // string.
    int width = -1;
    int precision = -1;
    bool leftAlign = false;
    Len len = None;
    bool forceNarrow = false, forceWide = false;
};

// Flags, width and precision ('*' takes them from the arguments).
const wchar_t* readFieldSizes(const wchar_t* p, Spec& spec, va_list& args) {
    // The terminator is tested first because wcschr also finds the zero that ends its list, which
    // would let p run past the format.
    while (*p && std::wcschr(L"-+ #0", *p))
        spec.flags.push_back(static_cast<char>(*p++));
    spec.leftAlign = spec.flags.find('-') != std::string::npos;
    if (*p == L'*') {
        spec.width = va_arg(args, int);
        // A negative width argument asks for left alignment, so -8 acts as width 8. The '-' joins
        // the flags too, because numbers are aligned by snprintf, which sees only the rebuilt
        // text.
        if (spec.width < 0) {
            spec.leftAlign = true;
            spec.width = -spec.width;
            spec.flags.push_back('-');
        }
        ++p;
    } else if (*p >= L'0' && *p <= L'9') {
        spec.width = 0;
        while (*p >= L'0' && *p <= L'9')
            spec.width = spec.width * 10 + (*p++ - L'0');
    }
    if (*p == L'.') {
        ++p;
        // A '.' without digits means precision 0. A negative value from '*' stays negative, and
        // the later tests for >= 0 treat it as not given.
        spec.precision = 0;
        if (*p == L'*') {
            spec.precision = va_arg(args, int);
            ++p;
        } else {
            while (*p >= L'0' && *p <= L'9')
                spec.precision = spec.precision * 10 + (*p++ - L'0');
        }
    }
    return p;
}

// Length: h, hh, l, ll, L, z, j, t, I, I32, I64, w.
const wchar_t* readLength(const wchar_t* p, Spec& spec) {
    // Prefixes are read until some other character, so a second h or l steps up from the single
    // form.
    for (;;) {
        if (*p == L'h') {
            spec.len = (spec.len == Spec::H) ? Spec::HH : Spec::H;
            spec.forceNarrow = true;
            ++p;
        } else if (*p == L'l') {
            spec.len = (spec.len == Spec::L_) ? Spec::LL : Spec::L_;
            spec.forceWide = true;
            ++p;
        } else if (*p == L'w') {
            spec.forceWide = true;
            ++p;
        } else if (*p == L'L') {
            spec.len = Spec::BigL;
            ++p;
        } else if (*p == L'z') {
            spec.len = Spec::Z;
            ++p;
        } else if (*p == L'j') {
            spec.len = Spec::J;
            ++p;
        } else if (*p == L't') {
            spec.len = Spec::T;
            ++p;
        } else if (*p == L'I') {
            if (p[1] == L'6' && p[2] == L'4') {
                spec.len = Spec::LL;
                p += 3;
            } else if (p[1] == L'3' && p[2] == L'2') {
                spec.len = Spec::None;
                p += 3;
            } else {
                spec.len = Spec::Z;
                ++p;
            }
        } else {
            return p;
        }
    }
}

const char* lengthText(Spec::Len len) {
    switch (len) {
        case Spec::H:
            return "h";
        case Spec::HH:
            return "hh";
        case Spec::L_:
            return "l";
        case Spec::LL:
            return "ll";
        case Spec::BigL:
            return "L";
        case Spec::Z:
            return "z";
        case Spec::J:
            return "j";
        case Spec::T:
            return "t";
        default:
            return "";
    }
}

// The narrow conversion the C library formats a number with.
std::string narrowConversion(const Spec& spec, const char* lenText, char conv) {
    // L"%05I64d" has flags "0", width 5 and length LL, so this builds "%05lld".
    std::string s = "%" + spec.flags;
    if (spec.width >= 0)
        s += std::to_string(spec.width);
    if (spec.precision >= 0)
        s += "." + std::to_string(spec.precision);
    s += lenText;
    s.push_back(conv);
    return s.substr(0, 63);
}

void putInteger(Out& out, const Spec& spec, wchar_t conv, va_list& args) {
    const std::string conversion = narrowConversion(spec, lengthText(spec.len), static_cast<char>(conv));
    const char* c = conversion.c_str();
    const bool isSigned = conv == L'd' || conv == L'i';
    char num[512];
    // The type given to va_arg must match the length sent to snprintf. h and hh use the default
    // branch because smaller integers are promoted to int when passed as variable arguments.
    switch (spec.len) {
        case Spec::LL:
        case Spec::J:
            if (isSigned)
                std::snprintf(num, sizeof num, c, va_arg(args, long long));
            else
                std::snprintf(num, sizeof num, c, va_arg(args, unsigned long long));
            break;
        case Spec::L_:
        case Spec::Z:
        case Spec::T:
            if (isSigned)
                std::snprintf(num, sizeof num, c, va_arg(args, long));
            else
                std::snprintf(num, sizeof num, c, va_arg(args, unsigned long));
            break;
        default:
            if (isSigned)
                std::snprintf(num, sizeof num, c, va_arg(args, int));
            else
                std::snprintf(num, sizeof num, c, va_arg(args, unsigned int));
            break;
    }
    out.put(asciiToWide(num));
}

void putFloat(Out& out, const Spec& spec, wchar_t conv, va_list& args) {
    // Only L changes the argument type: a float is promoted to double, so the other lengths are
    // dropped.
    const bool longDouble = spec.len == Spec::BigL;
    const std::string conversion = narrowConversion(spec, longDouble ? "L" : "", static_cast<char>(conv));
    char num[512];
    if (longDouble)
        std::snprintf(num, sizeof num, conversion.c_str(), va_arg(args, long double));
    else
        std::snprintf(num, sizeof num, conversion.c_str(), va_arg(args, double));
    out.put(asciiToWide(num));
}

void putString(Out& out, const Spec& spec, wchar_t conv, va_list& args) {
    // s is wide and S narrow unless a prefix overrides it; h wins when l or w is given as well.
    bool narrow = (conv == L'S' && !spec.forceWide) || spec.forceNarrow;
    std::wstring body;
    if (narrow) {
        const char* s = va_arg(args, const char*);
        body = s ? toWide(std::string(s)) : L"(null)";
    } else {
        const wchar_t* s = va_arg(args, const wchar_t*);
        body = s ? std::wstring(s) : L"(null)";
    }
    // The cut comes after conversion, so precision counts wide characters and not UTF-8 bytes. It
    // applies to the null text too: %.3s on a null pointer gives "(nu".
    if (spec.precision >= 0 && body.size() > static_cast<size_t>(spec.precision))
        body.resize(spec.precision);
    padded(out, body, spec.width, spec.leftAlign);
}

// Writes one conversion; false for a letter it does not know.
bool putConversion(Out& out, const Spec& spec, wchar_t conv, va_list& args) {
    switch (conv) {
        case L'd':
        case L'i':
        case L'u':
        case L'x':
        case L'X':
        case L'o':
            putInteger(out, spec, conv, args);
            return true;
        case L'f':
        case L'F':
        case L'e':
        case L'E':
        case L'g':
        case L'G':
        case L'a':
        case L'A':
            putFloat(out, spec, conv, args);
            return true;
        case L'p': {
            char num[512];
            // Formatted bare and padded afterwards, so only width and left alignment count for %p.
            std::snprintf(num, sizeof num, "%p", va_arg(args, void*));
            padded(out, asciiToWide(num), spec.width, spec.leftAlign);
            return true;
        }
        case L'c':
        case L'C': {
            bool narrow = (conv == L'C' && !spec.forceWide) || spec.forceNarrow;
            // Going through unsigned char keeps bytes from 0x80 up from turning negative when
            // widened.
            wchar_t c = narrow ? static_cast<wchar_t>(static_cast<unsigned char>(va_arg(args, int)))
                               : static_cast<wchar_t>(va_arg(args, wint_t));
            padded(out, std::wstring(1, c), spec.width, spec.leftAlign);
            return true;
        }
        case L's':
        case L'S':
            putString(out, spec, conv, args);
            return true;
        // The argument is still taken, so those after it stay in step.
        case L'n':
            // Writing through a caller pointer from a format is refused.
            (void)va_arg(args, void*);
            return true;
        default:
            return false;
    }
}

}  // namespace

std::wstring vformatWide(size_t bufferChars, const wchar_t* format, va_list argsIn) {
    // One place is kept for the terminator, so a size of 0 or 1 gives an empty string.
    Out out{std::wstring(), bufferChars > 0 ? bufferChars - 1 : 0};
    if (!format || out.limit == 0)
        return std::wstring();
    va_list args;
    // The reads below advance this copy and not the caller's list.
    va_copy(args, argsIn);

    for (const wchar_t* p = format; *p && !out.full(); ++p) {
        if (*p != L'%') {
            out.put(*p);
            continue;
        }
        const wchar_t* specStart = p;
        ++p;
        if (*p == L'%') {
            out.put(L'%');
            continue;
        }
        Spec spec;
        p = readLength(readFieldSizes(p, spec, args), spec);
        // The format ended inside a conversion: nothing is written for it, and the loop must not
        // step past the terminator.
        if (!*p)
            break;
        if (!putConversion(out, spec, *p, args)) {
            // Unknown conversion: copy it as it stands.
            for (const wchar_t* q = specStart; q <= p; ++q)
                out.put(*q);
        }
    }
    va_end(args);
    return out.text;
}

std::wstring formatWide(size_t bufferChars, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    std::wstring s = vformatWide(bufferChars, format, args);
    va_end(args);
    return s;
}

std::string vformatNarrow(size_t bufferBytes, const char* format, va_list args) {
    if (!format || bufferBytes == 0)
        return std::string();
    std::string buf(bufferBytes, '\0');
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(buf.data(), bufferBytes, format, copy);
    va_end(copy);
    if (n < 0)
        return std::string();
    // vsnprintf returns the length the full text needs: 10 bytes wanted in a buffer of 8 leave 7.
    size_t len = std::min(static_cast<size_t>(n), bufferBytes - 1);
    buf.resize(len);
    if (static_cast<size_t>(n) > len) {
        // Do not leave half a UTF-8 sequence at the cut.
        size_t i = buf.size();
        size_t back = 0;
        // Walks back over continuation bytes to the lead byte, then drops the sequence if it has
        // fewer bytes than the lead calls for. "ab" and a three-byte character in a buffer of 5
        // leave 4 bytes: back is 1, need is 3, and 2 < 3 cuts the text to "ab".
        while (i > 0 && back < 4 && (static_cast<unsigned char>(buf[i - 1]) & 0xC0) == 0x80) {
            --i;
            ++back;
        }
        if (i > 0) {
            unsigned char lead = static_cast<unsigned char>(buf[i - 1]);
            size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
            if (need > 1 && back + 1 < need)
                buf.resize(i - 1);
        }
    }
    return buf;
}

std::string formatNarrow(size_t bufferBytes, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string s = vformatNarrow(bufferBytes, format, args);
    va_end(args);
    return s;
}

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

}  // namespace

std::wstring vformatWide(size_t bufferChars, const wchar_t* format, va_list argsIn) {
    Out out{std::wstring(), bufferChars > 0 ? bufferChars - 1 : 0};
    if (!format || out.limit == 0)
        return std::wstring();
    va_list args;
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
        std::string flags;
        while (*p && std::wcschr(L"-+ #0", *p))
            flags.push_back(static_cast<char>(*p++));
        int width = -1;
        bool leftAlign = flags.find('-') != std::string::npos;
        if (*p == L'*') {
            width = va_arg(args, int);
            if (width < 0) {
                leftAlign = true;
                width = -width;
                flags.push_back('-');
            }
            ++p;
        } else if (*p >= L'0' && *p <= L'9') {
            width = 0;
            while (*p >= L'0' && *p <= L'9')
                width = width * 10 + (*p++ - L'0');
        }
        int precision = -1;
        if (*p == L'.') {
            ++p;
            precision = 0;
            if (*p == L'*') {
                precision = va_arg(args, int);
                ++p;
            } else {
                while (*p >= L'0' && *p <= L'9')
                    precision = precision * 10 + (*p++ - L'0');
            }
        }
        // Length: h, hh, l, ll, L, z, j, t, I, I32, I64, w.
        enum Len { None, H, HH, L_, LL, BigL, Z, J, T } len = None;
        bool forceNarrow = false, forceWide = false;
        for (;;) {
            if (*p == L'h') {
                len = (len == H) ? HH : H;
                forceNarrow = true;
                ++p;
            } else if (*p == L'l') {
                len = (len == L_) ? LL : L_;
                forceWide = true;
                ++p;
            } else if (*p == L'w') {
                forceWide = true;
                ++p;
            } else if (*p == L'L') {
                len = BigL;
                ++p;
            } else if (*p == L'z') {
                len = Z;
                ++p;
            } else if (*p == L'j') {
                len = J;
                ++p;
            } else if (*p == L't') {
                len = T;
                ++p;
            } else if (*p == L'I') {
                if (p[1] == L'6' && p[2] == L'4') {
                    len = LL;
                    p += 3;
                } else if (p[1] == L'3' && p[2] == L'2') {
                    len = None;
                    p += 3;
                } else {
                    len = Z;
                    ++p;
                }
            } else {
                break;
            }
        }
        wchar_t conv = *p;
        if (!conv)
            break;

        char conversion[64];
        std::string lenText;
        switch (len) {
            case H:
                lenText = "h";
                break;
            case HH:
                lenText = "hh";
                break;
            case L_:
                lenText = "l";
                break;
            case LL:
                lenText = "ll";
                break;
            case BigL:
                lenText = "L";
                break;
            case Z:
                lenText = "z";
                break;
            case J:
                lenText = "j";
                break;
            case T:
                lenText = "t";
                break;
            default:
                break;
        }
        auto numericSpec = [&](char c) {
            std::string s = "%" + flags;
            if (width >= 0)
                s += std::to_string(width);
            if (precision >= 0)
                s += "." + std::to_string(precision);
            s += lenText;
            s.push_back(c);
            std::snprintf(conversion, sizeof(conversion), "%s", s.c_str());
        };
        char num[512];
        switch (conv) {
            case L'd':
            case L'i':
            case L'u':
            case L'x':
            case L'X':
            case L'o': {
                numericSpec(static_cast<char>(conv));
                bool isSigned = conv == L'd' || conv == L'i';
                switch (len) {
                    case LL:
                    case J:
                        if (isSigned)
                            std::snprintf(num, sizeof num, conversion, va_arg(args, long long));
                        else
                            std::snprintf(num, sizeof num, conversion, va_arg(args, unsigned long long));
                        break;
                    case L_:
                    case Z:
                    case T:
                        if (isSigned)
                            std::snprintf(num, sizeof num, conversion, va_arg(args, long));
                        else
                            std::snprintf(num, sizeof num, conversion, va_arg(args, unsigned long));
                        break;
                    default:
                        if (isSigned)
                            std::snprintf(num, sizeof num, conversion, va_arg(args, int));
                        else
                            std::snprintf(num, sizeof num, conversion, va_arg(args, unsigned int));
                        break;
                }
                out.put(asciiToWide(num));
                break;
            }
            case L'f':
            case L'F':
            case L'e':
            case L'E':
            case L'g':
            case L'G':
            case L'a':
            case L'A': {
                lenText = (len == BigL) ? "L" : "";
                numericSpec(static_cast<char>(conv));
                if (len == BigL)
                    std::snprintf(num, sizeof num, conversion, va_arg(args, long double));
                else
                    std::snprintf(num, sizeof num, conversion, va_arg(args, double));
                out.put(asciiToWide(num));
                break;
            }
            case L'p': {
                std::snprintf(num, sizeof num, "%p", va_arg(args, void*));
                padded(out, asciiToWide(num), width, leftAlign);
                break;
            }
            case L'c':
            case L'C': {
                bool narrow = (conv == L'C' && !forceWide) || forceNarrow;
                wchar_t c = narrow ? static_cast<wchar_t>(static_cast<unsigned char>(va_arg(args, int)))
                                   : static_cast<wchar_t>(va_arg(args, wint_t));
                padded(out, std::wstring(1, c), width, leftAlign);
                break;
            }
            case L's':
            case L'S': {
                bool narrow = (conv == L'S' && !forceWide) || forceNarrow;
                std::wstring body;
                if (narrow) {
                    const char* s = va_arg(args, const char*);
                    body = s ? toWide(std::string(s)) : L"(null)";
                } else {
                    const wchar_t* s = va_arg(args, const wchar_t*);
                    body = s ? std::wstring(s) : L"(null)";
                }
                if (precision >= 0 && body.size() > static_cast<size_t>(precision))
                    body.resize(precision);
                padded(out, body, width, leftAlign);
                break;
            }
            case L'n':
                // Writing through a caller pointer from a format is refused.
                (void)va_arg(args, void*);
                break;
            default:
                // Unknown conversion: copy it as it stands.
                for (const wchar_t* q = specStart; q <= p; ++q)
                    out.put(*q);
                break;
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
    size_t len = std::min(static_cast<size_t>(n), bufferBytes - 1);
    buf.resize(len);
    if (static_cast<size_t>(n) > len) {
        // Do not leave half a UTF-8 sequence at the cut.
        size_t i = buf.size();
        size_t back = 0;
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

/*
 * Turns the bytes of an FBX file, binary or ASCII, into one tree of named elements with typed
 * values, so later code need not know which form it came from. parse picks a reader by the leading
 * bytes; each reader walks the bytes once with a single moving offset, recursing for nested
 * records and attaching each finished element to its parent. Malformed input raises ParseError
 * deep in a reader, which parse turns into an error text, an empty tree and a false result. The
 * ASCII reader reshapes names and arrays to match what the binary one yields, and the array
 * accessors even out the remaining integer and real differences.
 */
#include "models/FbxDocument.h"
#include <cctype>
#include <cstring>
#include <stdexcept>
#include <zlib.h>

// Lets a caller ask for reals however the numbers were stored, since whole numbers in an ASCII
// array arrive as integers. A value read as a scalar has no array elements, so it gives an empty
// result.
std::vector<double> FbxValue::realArray() const {
    if (kind == Kind::RealArray)
        return reals;
    return std::vector<double>(integers.begin(), integers.end());
}

// Reals are cut toward zero, not rounded: 2.9 gives 2 and -2.9 gives -2.
std::vector<int64_t> FbxValue::integerArray() const {
    if (kind == Kind::IntegerArray)
        return integers;
    std::vector<int64_t> out;
    out.reserve(reals.size());
    for (double d : reals)
        out.push_back(int64_t(d));
    return out;
}

// Looks at direct children only and returns the first match, or null when there is none. The
// element keeps ownership, so the pointer is good only while the tree lives.
const FbxElement* FbxElement::child(std::string_view childName) const {
    for (auto& c : children)
        if (c->name == childName)
            return c.get();
    return nullptr;
}

// Keeps file order; no match gives an empty list.
std::vector<const FbxElement*> FbxElement::childrenNamed(std::string_view childName) const {
    std::vector<const FbxElement*> out;
    for (auto& c : children)
        if (c->name == childName)
            out.push_back(c.get());
    return out;
}

namespace {
// Carries a message from any depth of either reader up to FbxDocument::parse, which catches it, so
// the readers need no error returns.
struct ParseError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

constexpr char kBinaryMagic[] = "Kaydara FBX Binary  ";

// ---------------------------------------------------------------- binary

class BinaryReader {
public:
    // Holds a view, not a copy, so the bytes must outlive the reader. From version 7500 on, the
    // three size fields of a record header are 8 bytes each instead of 4.
    BinaryReader(std::string_view bytes, uint32_t version) : data(bytes), wide(version >= 7500) {}

    // Reads sibling records up to end, which, like offset and the record ends in the file, counts
    // from the start of the whole data. The depth limit keeps hostile or damaged nesting from
    // exhausting the call stack.
    void parseList(FbxElement& parent, size_t end, size_t depth) {
        if (depth > FbxDocument::kMaxDepth)
            throw ParseError("records nest too deep");
        while (offset < end) {
            // Three size fields and one name length byte: 3 * 8 + 1 = 25, or 3 * 4 + 1 = 13.
            size_t headerBytes = wide ? 25 : 13;
            if (end - offset < headerBytes)
                throw ParseError("record header cut short");
            uint64_t recordEnd = wide ? u64() : u32();
            uint64_t valueCount = wide ? u64() : u32();
            uint64_t valueBytes = wide ? u64() : u32();
            uint8_t nameLength = u8();
            // An all-zero header closes the list before end is reached. At the top level this
            // leaves whatever follows the records unread.
            if (recordEnd == 0 && valueCount == 0 && valueBytes == 0 && nameLength == 0)
                return;  // the list's null record
            // offset is now just past the header. Requiring the end to lie beyond it makes each
            // record move forward, and keeps the subtractions below from wrapping around.
            if (recordEnd <= offset || recordEnd > end)
                throw ParseError("record end outside its parent");
            // The name is tested first so that taking its length off the remaining bytes cannot go
            // below zero.
            if (nameLength > recordEnd - offset || valueBytes > recordEnd - offset - nameLength)
                throw ParseError("record name or values past its end");
            // Each value takes at least its type byte.
            if (valueCount > valueBytes)
                throw ParseError("more values than value bytes");
            auto element = std::make_unique<FbxElement>();
            element->name.assign(data.substr(offset, nameLength));
            offset += nameLength;
            size_t valuesEnd = offset + size_t(valueBytes);
            for (uint64_t i = 0; i < valueCount; ++i)
                element->values.push_back(readValue(valuesEnd));
            // The values must fill their declared bytes exactly; a gap would make the nested
            // records start at the wrong place.
            if (offset != valuesEnd)
                throw ParseError("value list length mismatch");
            // Whatever lies between the values and the record's end is nested records. For a leaf
            // the two meet, so the call returns without reading.
            parseList(*element, size_t(recordEnd), depth + 1);
            // The nested list may have stopped at its null record, so the next sibling is found
            // from the declared end.
            offset = size_t(recordEnd);
            parent.children.push_back(std::move(element));
        }
    }

    // The caller moves this past the file header before parseList. It must not exceed the data
    // size, as take subtracts it from that size.
    size_t offset = 0;

private:
    uint8_t u8() { return uint8_t(take(1)[0]); }
    // memcpy is used because fields sit at any alignment. The bytes are kept in file order, which
    // is little-endian, so the host must be too.
    uint32_t u32() {
        uint32_t v;
        std::memcpy(&v, take(4), 4);
        return v;
    }
    uint64_t u64() {
        uint64_t v;
        std::memcpy(&v, take(8), 8);
        return v;
    }
    // Compares against what is left rather than adding n to offset, so a huge n cannot overflow
    // the test.
    const char* take(size_t n) {
        if (data.size() - offset < n)
            throw ParseError("file cut short");
        const char* p = data.data() + offset;
        offset += n;
        return p;
    }
    // Adds the tighter limit of the record's value bytes, so a bad length cannot run into nested
    // records or the next sibling.
    const char* takeWithin(size_t n, size_t end) {
        if (end < offset || end - offset < n)
            throw ParseError("value past its record");
        return take(n);
    }

    template <class T>
    T scalar(size_t end) {
        T v;
        std::memcpy(&v, takeWithin(sizeof(T), end), sizeof(T));
        return v;
    }

    // Reads one type byte and then its payload. Integer cases set just the number and leave kind
    // as FbxValue starts it.
    FbxValue readValue(size_t end) {
        FbxValue v;
        char type = *takeWithin(1, end);
        switch (type) {
            case 'Y':
                v.integer = scalar<int16_t>(end);
                break;
            case 'C':
                v.integer = scalar<uint8_t>(end) ? 1 : 0;
                break;
            case 'I':
                v.integer = scalar<int32_t>(end);
                break;
            case 'L':
                v.integer = scalar<int64_t>(end);
                break;
            case 'F':
                v.kind = FbxValue::Kind::Real, v.real = scalar<float>(end);
                break;
            case 'D':
                v.kind = FbxValue::Kind::Real, v.real = scalar<double>(end);
                break;
            case 'S':
            case 'R': {
                uint32_t n = scalar<uint32_t>(end);
                v.kind = FbxValue::Kind::Text;
                // The length is passed on because the text may hold zero bytes, as object names do
                // between name and class.
                v.text.assign(takeWithin(n, end), n);
                break;
            }
            case 'f':
                readArray<float>(v, end);
                break;
            case 'd':
                readArray<double>(v, end);
                break;
            case 'i':
                readArray<int32_t>(v, end);
                break;
            case 'l':
                readArray<int64_t>(v, end);
                break;
            case 'b':
                readArray<uint8_t>(v, end);
                break;
            default:
                throw ParseError(std::string("unknown value type ") + std::to_string(int(uint8_t(type))));
        }
        return v;
    }

    // An array is its element count, encoding, stored byte count and payload. Taking the payload
    // first moves offset past it whichever encoding applies. Elements are widened to double or
    // int64_t, so readers of the tree meet two array kinds.
    template <class T>
    void readArray(FbxValue& v, size_t end) {
        uint32_t count = scalar<uint32_t>(end);
        uint32_t encoding = scalar<uint32_t>(end);
        uint32_t stored = scalar<uint32_t>(end);
        const char* source = takeWithin(stored, end);
        // Widened before multiplying: 600,000,000 doubles need 4,800,000,000 bytes, which would
        // wrap in 32 bits.
        uint64_t plainBytes = uint64_t(count) * sizeof(T);
        std::string inflated;
        const char* plain = source;
        if (encoding == 0) {
            if (plainBytes != stored)
                throw ParseError("array length does not match its bytes");
        } else if (encoding == 1) {
            // Deflate cannot expand by more than about 1032 to 1: a larger
            // claim is a lie, refused before anything is allocated.
            if (plainBytes > uint64_t(stored) * 1032 + 64)
                throw ParseError("compressed array claims too many elements");
            inflated.resize(size_t(plainBytes));
            uLongf got = uLongf(plainBytes);
            int rc = uncompress(reinterpret_cast<Bytef*>(inflated.data()), &got, reinterpret_cast<const Bytef*>(source),
                                uLong(stored));
            // Too much data makes uncompress fail, and too little shows up in got, so both
            // directions of mismatch are refused.
            if (rc != Z_OK || got != plainBytes)
                throw ParseError("compressed array does not inflate to its length");
            plain = inflated.data();
        } else {
            throw ParseError("unknown array encoding");
        }
        constexpr bool real = std::is_floating_point_v<T>;
        v.kind = real ? FbxValue::Kind::RealArray : FbxValue::Kind::IntegerArray;
        for (uint32_t i = 0; i < count; ++i) {
            T e;
            // The payload may start at any address, so elements are copied out instead of read
            // through a T pointer.
            std::memcpy(&e, plain + size_t(i) * sizeof(T), sizeof(T));
            if constexpr (real)
                v.reals.push_back(double(e));
            else
                v.integers.push_back(int64_t(e));
        }
    }

    std::string_view data;
    bool wide;
};

// ---------------------------------------------------------------- ASCII

class AsciiReader {
public:
    explicit AsciiReader(std::string_view bytes) : data(bytes) {}

    // Parses records until '}' (depth > 0) or the end (depth 0).
    void parseList(FbxElement& parent, size_t depth) {
        // Bounds the recursion just as in the binary reader.
        if (depth > FbxDocument::kMaxDepth)
            throw ParseError("records nest too deep");
        while (true) {
            skipSpace();
            if (atEnd()) {
                if (depth > 0)
                    throw ParseError("unclosed record");
                return;
            }
            if (peek() == '}') {
                if (depth == 0)
                    throw ParseError("unmatched '}'");
                ++offset;
                return;
            }
            auto element = std::make_unique<FbxElement>();
            element->name = word();
            if (element->name.empty())
                throw ParseError("record name expected at " + std::to_string(offset));
            skipInline();
            if (atEnd() || peek() != ':')
                throw ParseError("':' expected after " + element->name);
            ++offset;
            parseValues(*element);
            skipInline();
            if (!atEnd() && peek() == '{') {
                ++offset;
                parseList(*element, depth + 1);
                // Has to wait until the nested list is parsed, since the elements are found in the
                // child "a".
                foldArray(*element);
            }
            parent.children.push_back(std::move(element));
        }
    }

private:
    bool atEnd() const { return offset >= data.size(); }
    char peek() const { return data[offset]; }

    // Stops at a line break, unlike skipSpace, because a line break ends a record's value list.
    void skipInline() {
        while (!atEnd() && (peek() == ' ' || peek() == '\t' || peek() == '\r'))
            ++offset;
    }
    // Crosses line breaks and drops ';' comments up to the end of their line.
    void skipSpace() {
        while (!atEnd()) {
            char c = peek();
            if (c == ';') {
                while (!atEnd() && peek() != '\n')
                    ++offset;
            } else if (std::isspace(uint8_t(c))) {
                ++offset;
            } else {
                return;
            }
        }
    }
    std::string word() {
        size_t start = offset;
        while (!atEnd() && (std::isalnum(uint8_t(peek())) || peek() == '_' || peek() == '|' || peek() == '-'))
            ++offset;
        return std::string(data.substr(start, offset - start));
    }

    // Values on the record's line(s): comma separated; a line break ends the
    // list unless a comma precedes it.
    void parseValues(FbxElement& element) {
        skipInline();
        // A record may have no values at all, as in "Name: {" or a bare "Name:".
        if (atEnd() || peek() == '\n' || peek() == '{' || peek() == '}')
            return;
        while (true) {
            skipInline();
            if (atEnd())
                throw ParseError("value expected");
            element.values.push_back(value());
            skipInline();
            if (!atEnd() && peek() == ',') {
                ++offset;
                // After a comma the list may go on over the next line, so line breaks are skipped
                // here.
                skipSpace();
                continue;
            }
            return;
        }
    }

    FbxValue value() {
        FbxValue v;
        char c = peek();
        if (c == '"') {
            // A string runs to the next quote; no escape is recognised.
            size_t close = data.find('"', offset + 1);
            if (close == std::string_view::npos)
                throw ParseError("unclosed string");
            v.kind = FbxValue::Kind::Text;
            v.text.assign(data.substr(offset + 1, close - offset - 1));
            // Object names are "Class::Name" here and "Name\0\1Class" in binary.
            size_t sep = v.text.find("::");
            // "Model::Cube" becomes "Cube", the bytes 0 and 1, then "Model". The separator's
            // length is given explicitly because its first byte is zero and would otherwise end it
            // at once.
            if (sep != std::string::npos)
                v.text = v.text.substr(sep + 2) + std::string("\0\1", 2) + v.text.substr(0, sep);
            offset = close + 1;
            return v;
        }
        if (c == '*') {  // array count "*N": the elements follow in "a:"
            ++offset;
            std::string n = word();
            v.kind = FbxValue::Kind::Integer;
            v.integer = 0;
            return v;
        }
        size_t start = offset;
        while (!atEnd() &&
               (std::isalnum(uint8_t(peek())) || peek() == '-' || peek() == '+' || peek() == '.' || peek() == '_'))
            ++offset;
        std::string token(data.substr(start, offset - start));
        if (token.empty())
            throw ParseError("bad value at " + std::to_string(start));
        char* endp = nullptr;
        // The spelling decides the kind: "1.5" and "1e-5" become reals, "-12" an integer and "Y"
        // text.
        if (token.find_first_of(".eE") != std::string::npos &&
            token.find_first_not_of("0123456789+-.eE") == std::string::npos) {
            v.kind = FbxValue::Kind::Real;
            v.real = std::strtod(token.c_str(), &endp);
        } else if (token.find_first_not_of("0123456789+-") == std::string::npos) {
            v.integer = std::strtoll(token.c_str(), &endp, 10);
        } else {
            v.kind = FbxValue::Kind::Text;  // bare words: T, Y, W and the like
            v.text = token;
        }
        return v;
    }

    // "Name: *N { a: ... }" becomes one array value on the record.
    static void foldArray(FbxElement& element) {
        // Only a record whose sole child is "a" counts as an array; others keep their nested
        // records.
        if (element.children.size() != 1 || element.children[0]->name != "a")
            return;
        FbxElement& a = *element.children[0];
        FbxValue array;
        // One real makes the whole array real: 0,0.5,1 is stored as 0.0, 0.5, 1.0. With 0,1,2 it
        // stays an integer array, which realArray converts on request.
        bool real = false;
        for (auto& v : a.values)
            real = real || v.kind == FbxValue::Kind::Real;
        array.kind = real ? FbxValue::Kind::RealArray : FbxValue::Kind::IntegerArray;
        for (auto& v : a.values) {
            if (!v.isNumber())
                continue;
            if (real)
                array.reals.push_back(v.asReal());
            else
                array.integers.push_back(v.integer);
        }
        // The single array takes the place of the count, giving the shape the binary reader
        // produces. The children go last because a refers to one of them.
        element.values.clear();
        element.values.push_back(std::move(array));
        element.children.clear();
    }

    std::string_view data;
    size_t offset = 0;
};
}  // namespace

// Can be called again on the same object, since the former tree and error are cleared first. On
// false, errorText holds the reason.
bool FbxDocument::parse(std::string_view bytes) {
    top = FbxElement{};
    errorText.clear();
    try {
        if (bytes.size() >= 20 && bytes.substr(0, 20) == kBinaryMagic)
            return parseBinary(bytes);
        return parseAscii(bytes);
    } catch (const ParseError& e) {
        errorText = e.what();
    } catch (const std::bad_alloc&) {
        errorText = "out of memory";
    }
    // Records read before the failure are dropped, so callers do not see half a tree.
    top = FbxElement{};
    return false;
}

bool FbxDocument::parseBinary(std::string_view bytes) {
    binary = true;
    // The version sits in bytes 23 to 26 and the first record starts at 27, so a shorter file
    // cannot be read at all.
    if (bytes.size() < 27)
        throw ParseError("binary header cut short");
    std::memcpy(&fileVersion, bytes.data() + 23, 4);
    if (fileVersion < 7100 || fileVersion > 7700)
        throw ParseError("binary version " + std::to_string(fileVersion) + " is not read");
    BinaryReader reader(bytes, fileVersion);
    // The reader gets the whole file rather than the part after the header, because record ends
    // count from the file's start.
    reader.offset = 27;
    reader.parseList(top, bytes.size(), 0);
    if (top.children.empty())
        throw ParseError("no records");
    return true;
}

bool FbxDocument::parseAscii(std::string_view bytes) {
    binary = false;
    // ASCII files hold no zero byte, so one here means some other binary format, reported as such
    // instead of as a confusing syntax error.
    if (bytes.find('\0') != std::string_view::npos)
        throw ParseError("neither a binary nor an ASCII FBX file");
    AsciiReader reader(bytes);
    reader.parseList(top, 0);
    // Empty input, or nothing but blanks and comments, parses without error but counts as a
    // failure.
    if (top.children.empty())
        throw ParseError("no records");
    return true;
}

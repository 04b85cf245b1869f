#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// One value of an FBX record: a number, a string (or raw bytes) or an array.
struct FbxValue {
    enum class Kind { Integer, Real, Text, IntegerArray, RealArray };
    Kind kind = Kind::Integer;
    int64_t integer = 0;
    double real = 0.0;
    std::string text;
    std::vector<int64_t> integers;
    std::vector<double> reals;

    double asReal() const { return kind == Kind::Real ? real : double(integer); }
    int64_t asInteger() const { return kind == Kind::Integer ? integer : int64_t(real); }
    bool isNumber() const { return kind == Kind::Integer || kind == Kind::Real; }
    // Both array kinds as doubles / as integers.
    std::vector<double> realArray() const;
    std::vector<int64_t> integerArray() const;
};

// One record of the file's tree: a name, its values and its children.
struct FbxElement {
    std::string name;
    std::vector<FbxValue> values;
    std::vector<std::unique_ptr<FbxElement>> children;

    const FbxElement* child(std::string_view childName) const;
    std::vector<const FbxElement*> childrenNamed(std::string_view childName) const;
    const FbxValue* value(size_t i) const { return i < values.size() ? &values[i] : nullptr; }
};

// The record tree of an FBX file, binary (7.1 to 7.7, 32- and 64-bit record
// headers, zlib-compressed arrays) or ASCII. Every length, count and offset
// is checked against the bytes that remain before anything is allocated; a
// malformed file gives an error text and no tree.
class FbxDocument {
public:
    bool parse(std::string_view bytes);
    const std::string& error() const { return errorText; }
    bool isBinary() const { return binary; }
    uint32_t version() const { return fileVersion; }
    const FbxElement& root() const { return top; }

    // Largest array (elements) and nesting accepted.
    static constexpr size_t kMaxDepth = 64;

private:
    bool parseBinary(std::string_view bytes);
    bool parseAscii(std::string_view bytes);

    FbxElement top;
    std::string errorText;
    bool binary = false;
    uint32_t fileVersion = 0;
};

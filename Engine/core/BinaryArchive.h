#pragma once
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

// The binary archive form shared by the network bodies and the save files:
//
//   header       size-type 22, "serialization::archive", u16 library version
//                10, the bytes 4 4 4 8 (int, long, float, double), int32 1
//   object       a 5-byte class preamble (tracking byte 0, u32 class version
//                0) the first time its C++ type occurs in the archive, then
//                its fields (records) or its content (containers)
//   numbers      raw, little-endian, in their own width; enums as int32
//   wide string  size-type count of UTF-16 code units, then the units
//   vector of    size-type count, then the elements raw; no preamble
//   numbers
//   container    (vector of non-numbers, unordered set, unordered map) an
//                object: size-type count, u32 item version 0, the elements
//   map element  an object of type std::pair<const K, V>: key, then value
//
// The size type is 8 bytes wide in the x64 form and 4 in the x86 form.
//
// A record takes part by a member `template <class Ar> void serialize(Ar&,
// unsigned version)` (or a free `serialize(Ar&, T&, unsigned)` found by
// argument-dependent lookup) that lists its fields with `ar & field`; the
// same function writes and reads. Enumerations must have a fixed underlying
// type, so any int32 read from outside is a valid value.
//
// The reader is bounded: every count and length is checked against the bytes
// that remain before anything is allocated, so a crafted body cannot make it
// reserve more than a small multiple of its own size. Every fault raises
// ArchiveError; the value being read is then only partly filled.

class ArchiveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace BinaryArchive {
inline constexpr int kSizeWidthX64 = 8;
inline constexpr int kSizeWidthX86 = 4;
inline constexpr uint16_t kLibraryVersion = 10;
inline constexpr std::string_view kSignature = "serialization::archive";
// Header length for a size-type width: 40 (x64) or 36 (x86).
constexpr size_t headerSize(int sizeWidth) {
    return size_t(sizeWidth) + kSignature.size() + 2 + 4 + 4;
}

namespace detail {
template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};
template <class T>
struct IsSet : std::false_type {};
template <class T, class H, class E, class A>
struct IsSet<std::unordered_set<T, H, E, A>> : std::true_type {};
template <class T>
struct IsMap : std::false_type {};
template <class K, class V, class H, class E, class A>
struct IsMap<std::unordered_map<K, V, H, E, A>> : std::true_type {};
template <class T>
struct IsPair : std::false_type {};
template <class A, class B>
struct IsPair<std::pair<A, B>> : std::true_type {};

template <class T>
inline constexpr bool isArchiveNumber = (std::is_arithmetic_v<T> && !std::is_same_v<T, bool>) || std::is_enum_v<T>;

template <class T>
struct IsNumberVector : std::false_type {};
template <class T, class A>
struct IsNumberVector<std::vector<T, A>> : std::bool_constant<std::is_arithmetic_v<T> && !std::is_same_v<T, bool>> {};

// Written without a class preamble: numbers, bools, wide strings, vectors of numbers.
template <class T>
inline constexpr bool isArchivePrimitive =
    isArchiveNumber<T> || std::is_same_v<T, bool> || std::is_same_v<T, std::wstring> || IsNumberVector<T>::value;

template <class Ar, class T>
void callSerialize(Ar& ar, T& value, unsigned version) {
    if constexpr (requires { value.serialize(ar, version); })
        value.serialize(ar, version);
    else
        serialize(ar, value, version);
}
}  // namespace detail
}  // namespace BinaryArchive

class BinaryArchiveWriter {
public:
    static constexpr bool isLoading = false;

    // Starts the archive with its header unless withHeader is false.
    explicit BinaryArchiveWriter(int sizeWidth = BinaryArchive::kSizeWidthX64, bool withHeader = true);

    int sizeWidth() const { return width; }
    const std::string& bytes() const { return out; }
    std::string takeBytes() { return std::move(out); }

    void writeHeader();
    void writeRaw(const void* data, size_t length);
    void writeBool(bool value);
    // A count or length in the size type; ArchiveError when it does not fit.
    void writeSize(uint64_t value);
    // The string as UTF-16 code units. Code points above U+FFFF become
    // surrogate pairs; a lone surrogate code unit is written as it stands,
    // so text read from an archive is written back unit for unit.
    void writeWideString(const std::wstring& value);
    void writeUtf16(const std::u16string& value);
    // The 5-byte class preamble, the first time the type occurs only.
    void writeClassInfo(std::type_index type);
    void writeItemVersion();

    template <class T>
    void writeNumber(T value) {
        static_assert(BinaryArchive::detail::isArchiveNumber<T>);
        if constexpr (std::is_enum_v<T>)
            writeNumber(static_cast<int32_t>(value));
        else
            writeRaw(&value, sizeof(T));
    }

    template <class T>
    BinaryArchiveWriter& operator&(const T& value) {
        writeItem(value);
        return *this;
    }
    template <class T>
    BinaryArchiveWriter& operator<<(const T& value) {
        writeItem(value);
        return *this;
    }

    template <class T>
    void writeItem(const T& value) {
        if constexpr (std::is_same_v<T, bool>) {
            writeBool(value);
        } else if constexpr (BinaryArchive::detail::isArchiveNumber<T>) {
            writeNumber(value);
        } else if constexpr (std::is_same_v<T, std::wstring>) {
            writeWideString(value);
        } else if constexpr (BinaryArchive::detail::IsNumberVector<T>::value) {
            writeSize(value.size());
            if (!value.empty())
                writeRaw(value.data(), value.size() * sizeof(typename T::value_type));
        } else {
            writeClassInfo(typeid(T));
            writeObjectContent(value);
        }
    }

private:
    template <class T>
    void writeObjectContent(const T& value) {
        if constexpr (BinaryArchive::detail::IsVector<T>::value || BinaryArchive::detail::IsSet<T>::value ||
                      BinaryArchive::detail::IsMap<T>::value) {
            writeSize(value.size());
            writeItemVersion();
            for (const auto& element : value)
                writeItem(element);  // a map's elements are std::pair<const K, V> objects
        } else if constexpr (BinaryArchive::detail::IsPair<T>::value) {
            writeItem(value.first);
            writeItem(value.second);
        } else {
            // serialize() reads and writes, so it is not const.
            BinaryArchive::detail::callSerialize(*this, const_cast<T&>(value), 0u);
        }
    }

    std::string out;
    int width;
    std::vector<std::type_index> seenTypes;
};

class BinaryArchiveReader {
public:
    static constexpr bool isLoading = true;

    // Reads over exactly these bytes (kept by reference: they must outlive
    // the reader). Reads and checks the header unless withHeader is false.
    explicit BinaryArchiveReader(std::string_view bytes, int sizeWidth = BinaryArchive::kSizeWidthX64,
                                 bool withHeader = true);

    int sizeWidth() const { return width; }
    uint16_t libraryVersion() const { return version; }
    size_t position() const { return offset; }
    size_t remaining() const { return data.size() - offset; }

    // Signature length and text, library version at most 10, the sizes
    // 4 4 4 8 and the int32 1; anything else is an ArchiveError.
    void readHeader();
    void readRaw(void* target, size_t length);
    bool readBool();
    uint64_t readSize();
    // A count of elements each taking at least minElementBytes (at least 1)
    // in the archive; ArchiveError when that many cannot fit in what remains.
    size_t readCount(size_t minElementBytes);
    // UTF-16 code units decoded to code points; lone surrogates are kept as
    // they stand (see BinaryArchiveWriter::writeWideString).
    std::wstring readWideString();
    std::u16string readUtf16();
    // Reads the class preamble the first time the type occurs; a tracked
    // object (tracking byte not 0) is not part of this form.
    void readClassInfo(std::type_index type);
    // Present only from library version 4 on.
    void readItemVersion();

    template <class T>
    T readNumber() {
        static_assert(BinaryArchive::detail::isArchiveNumber<T>);
        if constexpr (std::is_enum_v<T>) {
            return static_cast<T>(readNumber<int32_t>());
        } else {
            T value;
            readRaw(&value, sizeof(T));
            return value;
        }
    }

    template <class T>
    BinaryArchiveReader& operator&(T& value) {
        readItem(value);
        return *this;
    }
    template <class T>
    BinaryArchiveReader& operator>>(T& value) {
        readItem(value);
        return *this;
    }

    template <class T>
    void readItem(T& value) {
        if constexpr (std::is_same_v<T, bool>) {
            value = readBool();
        } else if constexpr (BinaryArchive::detail::isArchiveNumber<T>) {
            value = readNumber<T>();
        } else if constexpr (std::is_same_v<T, std::wstring>) {
            value = readWideString();
        } else if constexpr (BinaryArchive::detail::IsNumberVector<T>::value) {
            using E = typename T::value_type;
            size_t count = readCount(sizeof(E));
            value.resize(count);
            if (count)
                readRaw(value.data(), count * sizeof(E));
        } else {
            readClassInfo(typeid(T));
            readObjectContent(value);
        }
    }

private:
    template <class T>
    void readObjectContent(T& value) {
        if constexpr (BinaryArchive::detail::IsVector<T>::value || BinaryArchive::detail::IsSet<T>::value) {
            value.clear();
            size_t count = readCount(1);
            readItemVersion();
            // No reserve: growth follows the elements actually read.
            for (size_t i = 0; i < count; ++i) {
                typename T::value_type element{};
                readItem(element);
                if constexpr (BinaryArchive::detail::IsVector<T>::value)
                    value.push_back(std::move(element));
                else
                    value.insert(std::move(element));
            }
        } else if constexpr (BinaryArchive::detail::IsMap<T>::value) {
            value.clear();
            size_t count = readCount(1);
            readItemVersion();
            using Pair = std::pair<const typename T::key_type, typename T::mapped_type>;
            for (size_t i = 0; i < count; ++i) {
                typename T::key_type key{};
                typename T::mapped_type mapped{};
                readClassInfo(typeid(Pair));
                readItem(key);
                readItem(mapped);
                value.emplace(std::move(key), std::move(mapped));
            }
        } else if constexpr (BinaryArchive::detail::IsPair<T>::value) {
            readItem(const_cast<std::remove_const_t<typename T::first_type>&>(value.first));
            readItem(value.second);
        } else {
            BinaryArchive::detail::callSerialize(*this, value, 0u);
        }
    }

    std::string_view data;
    size_t offset = 0;
    int width;
    uint16_t version = BinaryArchive::kLibraryVersion;
    std::vector<std::type_index> seenTypes;
};

namespace BinaryArchive {
// One archive holding the values in order, header first.
template <class... T>
std::string toBytesWithWidth(int sizeWidth, const T&... values) {
    BinaryArchiveWriter writer(sizeWidth);
    (writer.writeItem(values), ...);
    return writer.takeBytes();
}
template <class... T>
std::string toBytes(const T&... values) {
    return toBytesWithWidth(kSizeWidthX64, values...);
}

// Reads the values in order from exactly these bytes; ArchiveError on any
// fault. Bytes after the last value are ignored.
template <class... T>
void fromBytesWithWidth(std::string_view bytes, int sizeWidth, T&... values) {
    BinaryArchiveReader reader(bytes, sizeWidth);
    (reader.readItem(values), ...);
}
template <class... T>
void fromBytes(std::string_view bytes, T&... values) {
    fromBytesWithWidth(bytes, kSizeWidthX64, values...);
}
}  // namespace BinaryArchive

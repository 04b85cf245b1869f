/*
 * Writes values to a byte string and reads them back in the same order, with counts 4 or 8 bytes
 * wide. The header is checked first, and its library version decides whether item versions are
 * read. Writer and reader each remember which class types have occurred, so both must meet the
 * types in the same order for the preambles to line up. All reading ends in readRaw, which checks
 * the remaining bytes.
 */
#include "core/BinaryArchive.h"

#include "core/StringUtils.h"

#include <algorithm>
#include <bit>

static_assert(std::endian::native == std::endian::little, "the archive form is little-endian and written raw");

namespace {
constexpr uint8_t kTypeSizes[4] = {4, 4, 4, 8};  // int, long, float, double of the writing build
constexpr int32_t kByteOrderCheck = 1;

// True on the first sight of a type, which it also records; the list lasts as long as the writer
// or reader.
bool markSeen(std::vector<std::type_index>& seen, std::type_index type) {
    if (std::find(seen.begin(), seen.end(), type) != seen.end())
        return false;
    seen.push_back(type);
    return true;
}

void checkWidth(int width) {
    // A wrong width is a caller's mistake rather than bad data, hence not an ArchiveError.
    if (width != BinaryArchive::kSizeWidthX64 && width != BinaryArchive::kSizeWidthX86)
        throw std::invalid_argument("archive size width must be 4 or 8");
}
}  // namespace

// ---- writer -------------------------------------------------------------

BinaryArchiveWriter::BinaryArchiveWriter(int sizeWidth, bool withHeader) : width(sizeWidth) {
    checkWidth(sizeWidth);
    if (withHeader)
        writeHeader();
}

void BinaryArchiveWriter::writeHeader() {
    writeSize(BinaryArchive::kSignature.size());
    writeRaw(BinaryArchive::kSignature.data(), BinaryArchive::kSignature.size());
    writeNumber(BinaryArchive::kLibraryVersion);
    writeRaw(kTypeSizes, sizeof(kTypeSizes));
    writeNumber(kByteOrderCheck);
}

void BinaryArchiveWriter::writeRaw(const void* source, size_t length) {
    out.append(static_cast<const char*>(source), length);
}

void BinaryArchiveWriter::writeBool(bool value) {
    uint8_t byte = value ? 1 : 0;
    writeRaw(&byte, 1);
}

void BinaryArchiveWriter::writeSize(uint64_t value) {
    if (width == BinaryArchive::kSizeWidthX86) {
        // Refused rather than truncated: 4294967296 would otherwise be written as 0.
        if (value > UINT32_MAX)
            throw ArchiveError("count does not fit the 4-byte size type");
        writeNumber(static_cast<uint32_t>(value));
    } else {
        writeNumber(value);
    }
}

void BinaryArchiveWriter::writeWideString(const std::wstring& value) {
    writeUtf16(toUtf16(value));
}

void BinaryArchiveWriter::writeUtf16(const std::u16string& value) {
    // Counts code units, not characters or bytes: one character above U+FFFF counts as 2 and takes
    // 4 bytes.
    writeSize(value.size());
    if (!value.empty())
        writeRaw(value.data(), value.size() * 2);
}

void BinaryArchiveWriter::writeClassInfo(std::type_index type) {
    // In the x64 form a first vector of two records takes 5 bytes of preamble, 8 of count and 4 of
    // item version; then the first record has its own 5 bytes and the second none.
    if (!markSeen(seenTypes, type))
        return;
    writeBool(false);                       // never tracked
    writeNumber(static_cast<uint32_t>(0));  // class version
}

void BinaryArchiveWriter::writeItemVersion() {
    writeNumber(static_cast<uint32_t>(0));
}

// ---- reader -------------------------------------------------------------

BinaryArchiveReader::BinaryArchiveReader(std::string_view bytes, int sizeWidth, bool withHeader)
    : data(bytes), width(sizeWidth) {
    checkWidth(sizeWidth);
    if (withHeader)
        readHeader();
}

void BinaryArchiveReader::readHeader() {
    const std::string_view signature = BinaryArchive::kSignature;
    // Comparing the length before reading also bounds the copy into the 32-byte buffer below.
    if (readSize() != signature.size())
        throw ArchiveError("archive signature is invalid");
    char text[32];
    readRaw(text, signature.size());
    if (std::string_view(text, signature.size()) != signature)
        throw ArchiveError("archive signature is invalid");
    // Kept for readItemVersion. Without a header it stays at the current library version.
    version = readNumber<uint16_t>();
    if (version > BinaryArchive::kLibraryVersion)
        throw ArchiveError("archive library version is newer than this reader");
    uint8_t sizes[4];
    readRaw(sizes, sizeof(sizes));
    if (std::memcmp(sizes, kTypeSizes, sizeof(sizes)) != 0)
        throw ArchiveError("archive was written with other type sizes");
    if (readNumber<int32_t>() != kByteOrderCheck)
        throw ArchiveError("archive byte order differs");
}

void BinaryArchiveReader::readRaw(void* target, size_t length) {
    // Checked before copying, so offset never passes the end and remaining() cannot wrap around.
    if (length > remaining())
        throw ArchiveError("archive ends inside a value");
    if (length)
        std::memcpy(target, data.data() + offset, length);
    offset += length;
}

bool BinaryArchiveReader::readBool() {
    return readNumber<uint8_t>() != 0;
}

uint64_t BinaryArchiveReader::readSize() {
    if (width == BinaryArchive::kSizeWidthX86)
        return readNumber<uint32_t>();
    return readNumber<uint64_t>();
}

size_t BinaryArchiveReader::readCount(size_t minElementBytes) {
    uint64_t count = readSize();
    size_t perElement = std::max<size_t>(minElementBytes, 1);
    // Dividing avoids the overflow that count * perElement could have. With 100 bytes left and 8
    // per element, 12 pass and 13 are refused; the result therefore also fits size_t.
    if (count > remaining() / perElement)
        throw ArchiveError("archive count runs past the end of the data");
    return static_cast<size_t>(count);
}

std::u16string BinaryArchiveReader::readUtf16() {
    size_t count = readCount(2);
    std::u16string units(count, u'\0');
    if (count)
        readRaw(units.data(), count * 2);
    return units;
}

std::wstring BinaryArchiveReader::readWideString() {
    return fromUtf16(readUtf16());
}

void BinaryArchiveReader::readClassInfo(std::type_index type) {
    // Must mirror writeClassInfo: reading a preamble for a repeated type would consume 5 bytes of
    // its content.
    if (!markSeen(seenTypes, type))
        return;
    if (readNumber<uint8_t>() != 0)
        throw ArchiveError("archive holds a tracked object");
    (void)readNumber<uint32_t>();  // class version: every record has one layout
}

void BinaryArchiveReader::readItemVersion() {
    // Archives of version 3 or lower go straight from the count to the elements.
    if (version > 3)
        (void)readNumber<uint32_t>();
}

/*
 * Feeds damaged, oversized and old archive bodies to the BinaryArchive reader and checks that it
 * refuses them with ArchiveError or reads them right. Good bodies come from the writer, then
 * fields are overwritten at offsets worked out from the layout: a 40-byte x64 or 36-byte x86
 * header, a five-byte preamble, then the fields. A change of layout means reworking those offsets
 * by hand.
 */
#include "ArchiveTestSupport.h"
#include "core/BinaryArchive.h"
#include "network/common/CellChangeMaps.h"
#include "network/common/HandshakePacket.h"
#include "network/common/StateChangesPacket.h"
#include "network/common/VoxelChunkPacket.h"

#include <gtest/gtest.h>

using namespace Pallidor::Common;

namespace {
constexpr int kX64 = BinaryArchive::kSizeWidthX64;
constexpr int kX86 = BinaryArchive::kSizeWidthX86;

// Only ArchiveError counts as a refusal. Another exception, such as std::bad_alloc from a false
// count, escapes and fails the test.
template <class T>
bool decodes(std::string_view bytes, int width = kX64) {
    T value{};
    try {
        BinaryArchive::fromBytesWithWidth(bytes, width, value);
        return true;
    } catch (const ArchiveError&) {
        return false;
    }
}

// Works on a copy, so one good body serves several cases. The low bytes of value are taken, which
// needs a little-endian host, and offset + width must lie inside the body.
std::string withSize(std::string body, size_t offset, uint64_t value, int width) {
    std::memcpy(body.data() + offset, &value, size_t(width));
    return body;
}
}  // namespace

TEST(ArchiveReader, RejectsForeignHeaders) {
    const std::string good = BinaryArchive::toBytes(HandshakePacket{L"P", L"V"});
    // Replaces as many bytes as it is given, so the fields behind keep their offsets. In the x64
    // header the text starts at 8, the version at 30, the four type sizes at 32 and the byte-order
    // number at 36.
    auto patched = [&](size_t offset, std::string bytes) {
        std::string copy = good;
        copy.replace(offset, bytes.size(), bytes);
        return copy;
    };
    struct Case {
        const char* what;
        std::string bytes;
        int width;
    } cases[] = {
        {"signature length", patched(0, "\x17"), kX64},
        {"signature text", patched(8, "Serialization"), kX64},
        {"library version 11", patched(30, "\x0b"), kX64},
        {"size of long 8", patched(33, "\x08"), kX64},
        {"size of double 4", patched(35, "\x04"), kX64},
        {"byte order", patched(36, std::string("\0\0\0\x01", 4)), kX64},
        {"x86 body, x64 reader", BinaryArchive::toBytesWithWidth(kX86, HandshakePacket{L"P", L"V"}), kX64},
        {"x64 body, x86 reader", good, kX86},
        {"empty", "", kX64},
        {"header cut short", good.substr(0, 39), kX64},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(decodes<HandshakePacket>(c.bytes, c.width)) << c.what;
    EXPECT_TRUE(decodes<HandshakePacket>(patched(30, "\x03"), kX64)) << "older versions are read";
}

// Every strict prefix of every body is missing bytes of some field.
TEST(ArchiveReader, EveryTruncationFailsCleanly) {
    for (const SampleBody& body : sampleBodies()) {
        for (int width : {kX64, kX86}) {
            std::string bytes = body.encode(width);
            for (size_t length = 0; length < bytes.size(); ++length) {
                try {
                    body.decodeAndEncode(std::string_view(bytes).substr(0, length), width);
                    ADD_FAILURE() << body.name << " decoded from " << length << " of " << bytes.size() << " bytes";
                } catch (const ArchiveError&) {
                }
            }
        }
    }
}

TEST(ArchiveReader, HugeCountsFailWithoutLargeAllocations) {
    const size_t start = BinaryArchive::headerSize(kX64) + 5;  // header and the record's preamble
    const std::string handshake = BinaryArchive::toBytes(HandshakePacket{L"Player", L"0.5.3918"});
    const std::string changes = BinaryArchive::toBytes(StateChangesPacket{1, {1, 2, 3}});
    CellBlockChanges oneCell;
    oneCell[1].insert(BlockChange{});
    const std::string reply = BinaryArchive::toBytes(oneCell, CellAddedObjects{});
    VoxelChunkPacket chunk;
    chunk.voxels.resize(3);
    const std::string voxels = BinaryArchive::toBytes(chunk);
    const std::string x86 = BinaryArchive::toBytesWithWidth(kX86, HandshakePacket{L"Player", L"0.5.3918"});

    // One unit too long: after the first count come 12 bytes of text, an 8-byte count and 16 bytes
    // of text, 36 bytes or 18 units, so 19 cannot fit. 2^63 two-byte units wrap to 0 bytes in 64
    // bits. The set's count follows the map count (8), item version (4), pair preamble (5), key
    // (8) and set preamble (5).
    struct Case {
        const char* what;
        std::function<bool()> decode;
    } cases[] = {
        {"string of 2^31 units", [&] { return decodes<HandshakePacket>(withSize(handshake, start, 1ull << 31, 8)); }},
        {"string of 2^63 units", [&] { return decodes<HandshakePacket>(withSize(handshake, start, 1ull << 63, 8)); }},
        {"string one unit too long",
         [&] { return decodes<HandshakePacket>(withSize(handshake, start, (16 + 8 + 12) / 2 + 1, 8)); }},
        {"x86 string of 2^32-1 units",
         [&] { return decodes<HandshakePacket>(withSize(x86, 36 + 5, 0xFFFFFFFFull, 4), kX86); }},
        {"byte vector of 2^40",
         [&] { return decodes<StateChangesPacket>(withSize(changes, start + 4, 1ull << 40, 8)); }},
        {"map of 2^62 cells", [&] { return decodes<CellBlockChanges>(withSize(reply, 45, 1ull << 62, 8)); }},
        {"set of 2^40 changes",
         [&] { return decodes<CellBlockChanges>(withSize(reply, 45 + 8 + 4 + 5 + 8 + 5, 1ull << 40, 8)); }},
        {"vector of 2^33 voxels",
         [&] { return decodes<VoxelChunkPacket>(withSize(voxels, start + 5, 1ull << 33, 8)); }},
    };
    for (const Case& c : cases) {
        AllocationWatch::start();
        bool decoded = c.decode();
        // Stopped before the checks, so that what gtest allocates for its messages stays out of
        // the measurement.
        size_t largest = AllocationWatch::stop();
        EXPECT_FALSE(decoded) << c.what;
        EXPECT_LT(largest, 4096u) << c.what;
    }
}

TEST(ArchiveReader, TrackedObjectsAreRefused) {
    std::string bytes = BinaryArchive::toBytes(HandshakePacket{L"P", L"V"});
    // Offset 40 is the first byte after the header, where the record's preamble begins.
    bytes[40] = 1;
    EXPECT_FALSE(decodes<HandshakePacket>(bytes));
}

// Both targets start with entries that are not sent: key 99, and key 4 with an empty set made by
// operator[]. Merging instead of replacing would leave them there.
TEST(ArchiveReader, ContainersEmptyBeforeReading) {
    CellBlockChanges target;
    target[99].insert(BlockChange{5, 5, 5});
    CellBlockChanges sent;
    sent[1].insert(BlockChange{1, 1, 1});
    CellAddedObjects objects;
    objects[4];
    BinaryArchive::fromBytes(BinaryArchive::toBytes(sent, CellAddedObjects{}), target, objects);
    EXPECT_EQ(target.size(), 1u);
    EXPECT_EQ(target.count(1), 1u);
    EXPECT_TRUE(objects.empty());
}

// Archives of library version 3 and older carry no item versions.
TEST(ArchiveReader, OldArchivesWithoutItemVersions) {
    BinaryArchiveWriter writer(kX64, false);
    writer.writeSize(22);
    writer.writeRaw("serialization::archive", 22);
    // The header is written by hand so that its version can be 3. A reader expecting item versions
    // would take four bytes of the pair's preamble for one and misread the rest.
    writer.writeNumber(uint16_t(3));
    writer.writeRaw("\x04\x04\x04\x08", 4);
    writer.writeNumber(int32_t(1));
    writer.writeClassInfo(typeid(PortabilityMap));
    writer.writeSize(1);
    writer.writeClassInfo(typeid(PortabilityMap::value_type));
    writer.writeWideString(L"Oak");
    writer.writeNumber(uint32_t(7));
    PortabilityMap map;
    BinaryArchive::fromBytes(writer.bytes(), map);
    EXPECT_EQ(map, (PortabilityMap{{L"Oak", 7}}));
}

/*
 * Pins down the byte form of the archives that carry the network records, so that a change of
 * layout, field order or size width fails here. Records are encoded and then compared as hex,
 * measured, or read back one primitive at a time; others are decoded into fresh records and
 * compared by value. Sizes are checked in a wide and a narrow form, and a reader must be given the
 * width the writer used. The last tests cover text with unpaired surrogates and the equality that
 * decides which records count as duplicates in a set.
 */
#include "ArchiveTestSupport.h"
#include "core/BinaryArchive.h"
#include "network/common/CellChangeMaps.h"
#include "network/common/ClientSaveData.h"
#include "network/common/GenericPacket.h"
#include "network/common/HandshakePacket.h"
#include "network/common/MessageType.h"
#include "network/common/UDPPlayerUpdatePacket.h"
#include "network/common/VoxelChunkPacket.h"
#include "network/common/WorldDataPackage.h"

#include <gtest/gtest.h>
#include <cmath>

using namespace Pallidor::Common;

namespace {
// The width is the number of bytes in each size or count field. An empty string shows it: 40 bytes
// of header and an 8-byte length make 48 in the wide form, 36 and 4 make 40 in the narrow one.
constexpr int kWideSizes = BinaryArchive::kSizeWidthX64;
constexpr int kNarrowSizes = BinaryArchive::kSizeWidthX86;

// Each id adds 4 bytes, so the update grows from 187 bytes with none to 195 with two. With 81 ids
// it is 187 + 324 = 511, and one more would give 515, past the 512-byte buffer.
UDPPlayerUpdatePacket updateWithInventory(size_t ids) {
    UDPPlayerUpdatePacket update;
    update.animationState = {1};
    update.inventoryIds.assign(ids, 5);
    return update;
}
}  // namespace

// A writer that has been given nothing holds just its header, so its bytes can be compared whole.
TEST(ArchiveForm, HeaderInBothWidths) {
    EXPECT_EQ(hexOf(BinaryArchiveWriter(kWideSizes).bytes()), headerHex(kWideSizes));
    EXPECT_EQ(hexOf(BinaryArchiveWriter(kNarrowSizes).bytes()), headerHex(kNarrowSizes));
    EXPECT_EQ(BinaryArchive::headerSize(kWideSizes), 40u);
    EXPECT_EQ(BinaryArchive::headerSize(kNarrowSizes), 36u);
}

TEST(ArchiveForm, ExampleBodiesHaveTheirSizes) {
    // Adds 42 bytes to the empty reply's 74 in the wide form: 5 of pair preamble, 8 of cell key,
    // 17 for the set around the change, and 12 for the change itself, which makes 116.
    CellBlockChanges oneChange;
    oneChange[7].insert(BlockChange{1, 2, 3, 0, 0, 0, 5});
    GenericPacket chat;
    chat.sourceId = 3;
    chat.text = L"hi";

    struct Case {
        const char* what;
        // Takes the width as an argument so that the same value is encoded in both forms.
        std::function<std::string(int)> encode;
        size_t x64;
        size_t x86;
    } cases[] = {
        {"handshake",
         [](int w) {
             // Wide: header 40, preamble 5, then two strings of an 8-byte length and 2 bytes per
             // character, 8 + 12 and 8 + 16, which is 89. In the narrow form the header and the
             // two lengths lose 4 bytes each, giving 77.
             return BinaryArchive::toBytesWithWidth(w, HandshakePacket{L"Player", L"0.5.3918"});
         },
         89, 77},
        {"chat", [&](int w) { return BinaryArchive::toBytesWithWidth(w, chat); }, 83, 75},
        {"empty reply",
         [](int w) { return BinaryArchive::toBytesWithWidth(w, CellBlockChanges{}, CellAddedObjects{}); }, 74, 62},
        {"one change", [&](int w) { return BinaryArchive::toBytesWithWidth(w, oneChange, CellAddedObjects{}); }, 116,
         100},
        {"update", [](int w) { return BinaryArchive::toBytesWithWidth(w, updateWithInventory(0)); }, 187, 175},
        {"update, 2 ids", [](int w) { return BinaryArchive::toBytesWithWidth(w, updateWithInventory(2)); }, 195, 183},
        // The most inventory ids that fit the 512-byte datagram buffer.
        {"update, 81 ids", [](int w) { return BinaryArchive::toBytesWithWidth(w, updateWithInventory(81)); }, 511, 499},
        {"empty string", [](int w) { return BinaryArchive::toBytesWithWidth(w, std::wstring()); }, 48, 40},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.encode(kWideSizes).size(), c.x64) << c.what;
        EXPECT_EQ(c.encode(kNarrowSizes).size(), c.x86) << c.what;
    }
    // Without a width the wide form is written. A bare string has no preamble, so its length
    // follows the header directly.
    std::string empty = BinaryArchive::toBytes(std::wstring());
    EXPECT_EQ(hexOf(empty.substr(40)), "00 00 00 00 00 00 00 00");
}

TEST(ArchiveForm, ChatPacketBytes) {
    GenericPacket chat;
    chat.type = eGenericPacketChat;
    chat.sourceId = 3;
    chat.text = L"hi";
    std::string bytes = BinaryArchive::toBytes(chat);
    EXPECT_EQ(hexOf(bytes.substr(0, 40)), headerHex(kWideSizes));
    // The text's length counts characters, not bytes: 2 for "hi", followed by four bytes with the
    // low byte of each character first.
    EXPECT_EQ(hexOf(bytes.substr(40)),
              "00 00 00 00 00 "                                   // preamble
              "00 03 00 00 00 00 00 00 00 "                       // type, source, target
              "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "  // value, result
              "02 00 00 00 00 00 00 00 68 00 69 00 00");          // text, include-sender
}

TEST(ArchiveForm, CellChangesReplyBytes) {
    CellBlockChanges blocks;
    // Every byte of the key and of the change is different, so both the byte order and the field
    // order show in the hex: the key comes out from 08 down to 01.
    blocks[0x0102030405060708ull].insert(BlockChange{1, 2, 3, 4, 5, 6, 7});
    std::string bytes = BinaryArchive::toBytes(blocks, CellAddedObjects{});
    EXPECT_EQ(hexOf(bytes.substr(40)),
              "00 00 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 "   // map: preamble, count 1, item version
              "00 00 00 00 00 08 07 06 05 04 03 02 01 "               // pair preamble, cell key
              "00 00 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 "   // set: preamble, count 1, item version
              "00 00 00 00 00 01 02 03 04 05 06 07 "                  // change: preamble, 7 bytes
              "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");  // second map, empty
}

// Field order of the records whose bytes the examples above do not pin down,
// read back one primitive at a time in the wire order.
TEST(ArchiveForm, RecordFieldsInWireOrder) {
    {
        WorldDataPackage world;
        world.seed = 11;
        world.saveFile = L"S";
        world.generatorName = L"G";
        world.generatorVersion = 2;
        world.timeOfDay = 600.0f;
        world.playerName = L"P";
        world.gameMode = 1;
        world.worldSize = 20;
        world.isOperator = true;
        // The centre and the minimum of players are left at their defaults and must still appear
        // between and after the fields set above.
        std::string bytes = BinaryArchive::toBytes(world);
        BinaryArchiveReader r(bytes);
        // Takes the 5-byte preamble off the front; the reader has already passed the header.
        // Without this call every later read would start 5 bytes too early.
        r.readClassInfo(typeid(WorldDataPackage));
        EXPECT_EQ(r.readNumber<int32_t>(), 11);
        EXPECT_EQ(r.readWideString(), L"S");
        EXPECT_EQ(r.readWideString(), L"G");
        EXPECT_EQ(r.readNumber<int32_t>(), 2);
        EXPECT_EQ(r.readNumber<float>(), 600.0f);
        EXPECT_EQ(r.readWideString(), L"P");
        EXPECT_EQ(r.readNumber<int32_t>(), 1);
        EXPECT_EQ(r.readNumber<double>(), 50000.0);
        EXPECT_EQ(r.readNumber<double>(), 0.0);
        EXPECT_EQ(r.readNumber<double>(), 50000.0);
        EXPECT_EQ(r.readNumber<int32_t>(), 20);
        EXPECT_TRUE(r.readBool());
        EXPECT_EQ(r.readNumber<int32_t>(), 1);
        // Nothing may be left over, so a field added at the end of the record fails here even
        // though all the reads before it still match.
        EXPECT_EQ(r.remaining(), 0u);
    }
    {
        AddedGameObject object;
        object.cellKey = 9;
        object.typeId = 4;
        object.placementKey = 1.5;
        object.position = {1, 2, 3};
        object.rotation = {0.5f, 0.25f, 0.125f, 1.0f};
        object.scale = 3.0f;
        object.fromGeneration = true;
        std::string bytes = BinaryArchive::toBytes(object);
        // Header 40, preamble 5, and 65 bytes of fields: key 8, type 4, placement key 8, position
        // 24, rotation 16, scale 4 and one bool.
        EXPECT_EQ(bytes.size(), 40u + 5u + 65u);
        BinaryArchiveReader r(bytes);
        r.readClassInfo(typeid(AddedGameObject));
        EXPECT_EQ(r.readNumber<uint64_t>(), 9u);
        EXPECT_EQ(r.readNumber<int32_t>(), 4);
        EXPECT_EQ(r.readNumber<double>(), 1.5);
        EXPECT_EQ(r.readNumber<double>(), 1.0);
        EXPECT_EQ(r.readNumber<double>(), 2.0);
        EXPECT_EQ(r.readNumber<double>(), 3.0);
        EXPECT_EQ(r.readNumber<float>(), 0.5f);
        EXPECT_EQ(r.readNumber<float>(), 0.25f);
        EXPECT_EQ(r.readNumber<float>(), 0.125f);
        EXPECT_EQ(r.readNumber<float>(), 1.0f);
        EXPECT_EQ(r.readNumber<float>(), 3.0f);
        EXPECT_TRUE(r.readBool());
    }
    {
        PlayerStatusMap players;
        players[6] = PlayerStatusPacket{L"Ann", 2, 0, 0, 10.0f};
        std::string bytes = BinaryArchive::toBytes(players);
        BinaryArchiveReader r(bytes);
        r.readClassInfo(typeid(PlayerStatusMap));
        EXPECT_EQ(r.readSize(), 1u);
        // A container writes its count, then one item version for all its items, and only then the
        // items. Skipping this read would shift the pair that follows by 4 bytes.
        r.readItemVersion();
        r.readClassInfo(typeid(PlayerStatusMap::value_type));
        EXPECT_EQ(r.readNumber<int32_t>(), 6);
        r.readClassInfo(typeid(PlayerStatusPacket));
        // The state byte comes before the name on the wire, although the record is filled with the
        // name first. After the 64-bit number nothing remains, so the last two members set above
        // are not sent.
        EXPECT_EQ(r.readNumber<uint8_t>(), 2);
        EXPECT_EQ(r.readWideString(), L"Ann");
        EXPECT_EQ(r.readNumber<uint64_t>(), 0u);
        EXPECT_EQ(r.remaining(), 0u);
    }
    {
        ClientSaveData save{L"N", {1, 2, 3}, 0.5f, 2.0f};
        std::string bytes = BinaryArchive::toBytes(save);
        BinaryArchiveReader r(bytes);
        r.readClassInfo(typeid(ClientSaveData));
        EXPECT_EQ(r.readWideString(), L"N");
        EXPECT_EQ(r.readNumber<double>(), 1.0);
        EXPECT_EQ(r.readNumber<double>(), 2.0);
        EXPECT_EQ(r.readNumber<double>(), 3.0);
        EXPECT_EQ(r.readNumber<float>(), 0.5f);
        EXPECT_EQ(r.readNumber<float>(), 2.0f);
    }
    {
        // The gear's 56 bytes sit after the inventory ids, before the movement.
        UDPPlayerUpdatePacket update;
        update.gear.paletteBlend = 0.75f;
        update.gear.hips = 8;
        update.gear.hairStyle = 9;
        update.gear.appearanceExtra = 10;
        update.gear.heldItemId = 11;
        update.gear.backpack = 12;
        update.gear.heldItemDurability = 0.5f;
        update.moveDirection = {4, 5, 6};
        std::string bytes = BinaryArchive::toBytes(update);
        BinaryArchiveReader r(bytes);
        char before[5 + 4 + 24 + 4 + 4 + 4 + 8 + 8];  // preamble to inventory ids
        // Steps over 61 bytes without looking at them. Both lists in this update are empty and
        // take up just their 8-byte counts; a single inventory id would push the gear 4 bytes
        // further on.
        r.readRaw(before, sizeof before);
        r.readClassInfo(typeid(CharacterGearState));
        EXPECT_EQ(r.readNumber<float>(), 0.75f);
        // The seven numbers between the blend and the hips were not set and must read as zero.
        // With them the gear adds up: 4 + 28 + 20 + 4 = 56 bytes.
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(r.readNumber<int32_t>(), 0);
        EXPECT_EQ(r.readNumber<int32_t>(), 8);
        EXPECT_EQ(r.readNumber<int32_t>(), 9);
        EXPECT_EQ(r.readNumber<int32_t>(), 10);
        EXPECT_EQ(r.readNumber<int32_t>(), 11);
        EXPECT_EQ(r.readNumber<int32_t>(), 12);
        EXPECT_EQ(r.readNumber<float>(), 0.5f);
        EXPECT_EQ(r.readNumber<double>(), 4.0);
        EXPECT_EQ(r.readNumber<double>(), 5.0);
        EXPECT_EQ(r.readNumber<double>(), 6.0);
        EXPECT_EQ(r.remaining(), 0u);
    }
    {
        VoxelChunkPacket chunk;
        // Four single bytes and a 16-bit index; the index is written low byte first, so 0x0506
        // appears as 06 05.
        chunk.voxels = {{1, 2, 3, 4, 0x0506}};
        // Just the first size and the last origin are set, so the zeros around them show where
        // each group of three begins and ends.
        chunk.sizeX = 7;
        chunk.originZ = 8;
        chunk.baseKey = 9;
        std::string bytes = BinaryArchive::toBytes(chunk);
        EXPECT_EQ(hexOf(bytes.substr(40)),
                  "00 00 00 00 00 "                                      // chunk preamble
                  "00 00 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 "  // vector: preamble, count, item version
                  "00 00 00 00 00 01 02 03 04 06 05 "                    // voxel: preamble, bytes, index
                  "07 00 00 00 00 00 00 00 00 00 00 00 "                 // sizes
                  "00 00 00 00 00 00 00 00 08 00 00 00 "                 // origin
                  "09 00 00 00 00 00 00 00");                            // base key
    }
}

TEST(ArchiveForm, EveryBodyRoundTripsInBothWidths) {
    for (const SampleBody& body : sampleBodies()) {
        for (int width : {kWideSizes, kNarrowSizes}) {
            std::string bytes = body.encode(width);
            EXPECT_TRUE(body.decodesToSameValues(bytes, width)) << body.name << " width " << width;
            // Flipping the lowest bit turns a bool into its opposite and changes a number by one,
            // so the bytes still decode. The comparison must then fail, which proves that it looks
            // at the last field and does not simply accept everything.
            bytes.back() ^= 0x01;  // the last byte always belongs to a value (bools included)
            EXPECT_FALSE(body.decodesToSameValues(bytes, width)) << body.name << " width " << width;
        }
    }
}

TEST(ArchiveForm, DecodedRecordsHoldTheSentValues) {
    UDPPlayerUpdatePacket update;
    update.playerId = 4;
    update.position = {1.5, 2.5, 3.5};
    update.animationState = {9};
    update.inventoryIds = {7, 8};
    update.gear.heldItemId = 3;
    update.gear.torso = 5;
    UDPPlayerUpdatePacket decoded;
    // Nothing here tells the decoder the width, so it is passed to both calls.
    BinaryArchive::fromBytesWithWidth(BinaryArchive::toBytesWithWidth(kNarrowSizes, update), kNarrowSizes, decoded);
    EXPECT_EQ(decoded.playerId, 4);
    EXPECT_EQ(decoded.position, update.position);
    EXPECT_EQ(decoded.animationState, update.animationState);
    EXPECT_EQ(decoded.inventoryIds, update.inventoryIds);
    EXPECT_EQ(decoded.gear, update.gear);
    // Changing one gear field after the decode shows that the gear's equality does notice a
    // difference, which gives the check above its meaning.
    update.gear.heldItemDurability = 0.5f;
    EXPECT_NE(decoded.gear, update.gear);

    // Sent from defaults, the set-up still carries the centre and the minimum.
    WorldDataPackage world;
    // Values unlike the defaults, so the checks pass only if decoding overwrites them.
    world.worldCenter = {1, 1, 1};
    world.minPlayers = 9;
    BinaryArchive::fromBytes(BinaryArchive::toBytes(WorldDataPackage{}), world);
    EXPECT_EQ(world.worldCenter, (Vector3d{50000, 0, 50000}));
    EXPECT_EQ(world.minPlayers, 1);
}

TEST(ArchiveForm, StatusFlagsAndHealthDoNotTravel) {
    PlayerStatusMap sent;
    // Flags and health are set to something other than their defaults. If either were sent, the
    // received record would not show 0 and full health.
    sent[1] = PlayerStatusPacket{L"Ann", 1, 0, 2 | 8, 3.5f};
    PlayerStatusMap received;
    BinaryArchive::fromBytes(BinaryArchive::toBytes(sent), received);
    // Must stop the test on failure: indexing a map by a missing key would insert a default
    // record, and the checks below would then read that.
    ASSERT_EQ(received.count(1), 1u);
    EXPECT_EQ(received[1].playerName, L"Ann");
    EXPECT_EQ(received[1].lobbyState, 1);
    EXPECT_EQ(received[1].stateFlags, 0);
    EXPECT_EQ(received[1].health, kFullHealth);
}

TEST(ArchiveForm, WideStringsKeepTheirCodeUnits) {
    const std::u16string cases[] = {
        u"",
        u"plain",
        u"\U0001F600 pair",                                                    // surrogate pair
        std::u16string{u'a', char16_t(0xD83D)},                                // lone high at the end
        std::u16string{char16_t(0xDE00), u'b'},                                // lone low
        std::u16string{char16_t(0xD800), char16_t(0xD800), char16_t(0xDC00)},  // high, then a pair
        std::u16string{char16_t(0xDC00), char16_t(0xD800)},                    // reversed halves
        std::u16string{u'\0', u'x'},
    };
    for (const std::u16string& units : cases) {
        // Written without a header, so the bytes hold only the length and the code units.
        BinaryArchiveWriter original(kWideSizes, false);
        original.writeUtf16(units);
        BinaryArchiveReader reader(original.bytes(), kWideSizes, false);
        // The path of a relayed text: code units in, a wide string in between, code units out.
        // Halves without a partner, reversed halves and an embedded zero must come out as they
        // went in, neither replaced nor cut short.
        std::wstring text = reader.readWideString();
        BinaryArchiveWriter relayed(kWideSizes, false);
        relayed.writeWideString(text);
        EXPECT_EQ(hexOf(relayed.bytes()), hexOf(original.bytes()));
    }
    BinaryArchiveWriter pair(kWideSizes, false);
    pair.writeWideString(L"\U0001F600");
    BinaryArchiveReader reader(pair.bytes(), kWideSizes, false);
    EXPECT_EQ(reader.readWideString(), L"\U0001F600");
    // One character but a length of 2, as the length counts UTF-16 units. 0x1F600 less 0x10000 is
    // 0xF600, whose upper ten bits give D83D and lower ten DE00, each written low byte first.
    EXPECT_EQ(hexOf(pair.bytes()), "02 00 00 00 00 00 00 00 3d d8 00 de");
}

TEST(RecordSets, EqualityDecidesMembership) {
    BlockChangeSet changes;
    changes.insert(BlockChange{1, 2, 3, 0, 0, 0, 4});
    changes.insert(BlockChange{1, 2, 3, 9, 9, 9, 5});
    changes.insert(BlockChange{1, 2, 4, 0, 0, 0, 4});
    // The first two changes share the position 1, 2, 3 and count as one although their other
    // values differ; the third is one step away and stays separate.
    EXPECT_EQ(changes.size(), 2u);
    EXPECT_EQ((BlockChange{1, 2, 3}.key()), (1ull << 40) + (2ull << 20) + 3);
    // Each coordinate has its own 20-bit step in the key, so equal coordinates do not cancel or
    // run into each other.
    EXPECT_EQ((BlockChange{33, 33, 33}.key()), (33ull << 40) + (33ull << 20) + 33);

    AddedGameObject a;
    a.typeId = 3;
    a.placementKey = 12.5;
    a.cellKey = 1;
    a.position = {-1.5, 0, 0};
    AddedGameObject b = a;
    // A different cell and a distant position still make the same object, because type and
    // placement key decide. Only the changed type adds a second member.
    b.cellKey = 2;
    b.position = {900.0, 64.0, -3000.0};
    AddedGameObject otherType = a;
    otherType.typeId = 4;
    AddedObjectSet objects{a, b, otherType};
    EXPECT_EQ(objects.size(), 2u);

    AddedGameObject negativeZero = a;
    negativeZero.placementKey = 0.0;
    AddedGameObject positiveZero = negativeZero;
    // Zero and minus zero compare equal though their bits differ, so the set must treat them as
    // one key.
    positiveZero.placementKey = -0.0;
    EXPECT_EQ((AddedObjectSet{negativeZero, positiveZero}.size()), 1u);

    AddedGameObject nan = a;
    nan.placementKey = std::nan("");
    // NaN is unequal even to itself, and the record's equality follows its key in this.
    EXPECT_FALSE(nan == nan);
}

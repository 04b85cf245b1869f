/*
 * Checks that player records survive a trip through one file per player, kept in a folder with the
 * player's name below the world folder. The tests start from a temp world that the shared fixture
 * builds, point a store at it, and then compare return values, the bytes and files on disk, log
 * lines and on-screen notices. They cover the exact layout, names that must not become paths,
 * missing and damaged files, and the save of a whole store.
 */
#include "PersistenceFixture.h"
#include "archive/HexBytes.h"
#include "core/EngineGlobals.h"
#include "core/StringUtils.h"
#include "world/saves/ClientDataStore.h"

using Pallidor::Common::ClientSaveData;

class ClientDataStoreTest : public PersistenceFixture {
protected:
    // The base set-up must run first, because it creates the world folder whose path the store is
    // given here.
    void SetUp() override {
        PersistenceFixture::SetUp();
        store.setFolder(worldFolderWide());
    }
    std::filesystem::path playerFile(const std::string& name) const { return worldFolder / name / "playerSave.dat"; }

    ClientDataStore store;
};

TEST_F(ClientDataStoreTest, PlayerFileLayoutAndRoundTrip) {
    ClientSaveData record{L"Al", {1.0, 2.0, 3.0}, 0.5f, 2.0f};
    ASSERT_TRUE(store.savePlayer(record));
    // Compared byte for byte, so a change of field order or width shows here. Doubles take 8 bytes
    // and floats 4, low byte first: 1.0 ends in f0 3f. The name comes last, as an 8-byte count of
    // 2 and two bytes per character.
    EXPECT_EQ(hexOf(readBytes(playerFile("Al"))),
              headerHex(8) +
                  " 00 00 00 00 00 00 f0 3f 00 00 00 00 00 00 00 40 00 00 00 00 00 00 08 40"  // position
                  " 00 00 00 3f 00 00 00 40"                                                  // pitch, yaw
                  " 02 00 00 00 00 00 00 00 41 00 6c 00");                                    // name, last
    EXPECT_TRUE(logged(L"Save Successful!"));

    // A second store has nothing in memory, so the record can only come from the file; loadPlayer
    // finds it by the name set beforehand.
    ClientDataStore other;
    other.setFolder(worldFolderWide());
    ClientSaveData loaded;
    loaded.playerName = L"Al";
    ASSERT_TRUE(other.loadPlayer(loaded));
    EXPECT_EQ(loaded, record);
}

// Names arrive from remote clients and become folder names.
TEST_F(ClientDataStoreTest, UnsafeNamesWriteAndReadNothing) {
    // A file a traversing name would reach.
    writeFile(temp.path / "Saves" / "x" / "playerSave.dat", "outside");
    const std::wstring names[] = {
        L"../x",
        L"..",
        L".",
        L"",
        L"a/b",
        L"/abs",
        L"a\\b",
        L"..\\x",
        L"x\ny",
        L"tab\there",
        L"del\x7f",
        L"c1\x85",
        std::wstring(L"nul") + L'\0' + L"x",
        std::wstring(1, wchar_t(0xD800)),
        std::wstring(86, L'\u20AC'),  // 258 bytes of UTF-8: too long for one folder name
    };
    for (const std::wstring& name : names) {
        ClientSaveData record{name, {1, 2, 3}, 0, 0};
        EXPECT_FALSE(store.savePlayer(record));
        store.store(record);
        ClientSaveData probe{name, {9, 9, 9}, 7, 7};
        EXPECT_FALSE(store.loadPlayer(probe));
        EXPECT_EQ(probe.position.x, 9.0);
    }
    EXPECT_TRUE(store.saveAll());
    EXPECT_TRUE(filesBelow(worldFolder).empty());
    // Listing from the temp root also catches a file written outside the world folder; only the
    // planted one may be there.
    EXPECT_EQ(filesBelow(temp.path), (std::vector<std::string>{"Saves/x/playerSave.dat"}));

    // The last name is the longest allowed: 85 signs of 3 bytes make 255, while the 86 above make
    // 258 and are refused.
    const std::wstring fine[] = {L"Player",     L"J\u00f6rg",  L"a.b",
                                 L"space name", L"\U0001F600", std::wstring(85, L'\u20AC')};
    for (const std::wstring& name : fine)
        EXPECT_TRUE(ClientDataStore::isSafePlayerName(name)) << toNarrow(name);
}

TEST_F(ClientDataStoreTest, MissingAndUnreadableFilesLeaveTheRecord) {
    ClientSaveData record{L"Bo", {4, 5, 6}, 1, 2};
    const ClientSaveData original = record;
    log().clear();
    EXPECT_FALSE(store.loadPlayer(record));
    EXPECT_EQ(record, original);
    EXPECT_TRUE(log().empty());

    ASSERT_TRUE(store.savePlayer(ClientSaveData{L"Bo", {7, 8, 9}, 0, 0}));
    std::string good = readBytes(playerFile("Bo"));
    for (std::string bad : {good.substr(0, good.size() - 1), std::string(good).replace(0, 1, "\x04"), std::string()}) {
        writeFile(playerFile("Bo"), bad);
        // Clears the previous pass's copy so that this pass gets the plain .bad name again.
        std::filesystem::remove(worldFolder / "Bo" / "playerSave.dat.bad");
        // Drains notices left by earlier steps, so that exactly one can be counted below.
        EngineGlobals::getInstance()->notices.take();
        EXPECT_FALSE(store.loadPlayer(record));
        EXPECT_EQ(record, original);
        EXPECT_TRUE(logged(L"Archive signature is invalid!"));
        const std::vector<std::wstring> told = EngineGlobals::getInstance()->notices.take();
        ASSERT_EQ(told.size(), 1u) << "on screen too: the client's log leaves out the server's channel";
        EXPECT_NE(told[0].find(L"playerSave.dat.bad, the player starts at the world's spawn."), std::wstring::npos)
            << toNarrow(told[0]);
        EXPECT_EQ(readBytes(worldFolder / "Bo" / "playerSave.dat.bad"), bad);
        EXPECT_EQ(readBytes(playerFile("Bo")), bad);
    }
}

TEST_F(ClientDataStoreTest, SaveAllWritesEveryStoredPlayer) {
    store.store(ClientSaveData{L"Ann", {1, 0, 0}, 0, 0});
    store.store(ClientSaveData{L"Ben", {2, 0, 0}, 0, 0});
    // Same name as the first, so it replaces that entry: x goes from 1 to 3, and two files are
    // written, not three.
    store.store(ClientSaveData{L"Ann", {3, 0, 0}, 0, 0});
    ClientSaveData found;
    ASSERT_TRUE(store.find(L"Ann", found));
    EXPECT_EQ(found.position.x, 3.0);
    EXPECT_FALSE(store.find(L"Cid", found));

    EXPECT_TRUE(store.saveAll());
    EXPECT_EQ(filesBelow(worldFolder), (std::vector<std::string>{"Ann/playerSave.dat", "Ben/playerSave.dat"}));
    ClientSaveData ann;
    ann.playerName = L"Ann";
    ASSERT_TRUE(store.loadPlayer(ann));
    EXPECT_EQ(ann.position.x, 3.0);
}

// The world folder is created on the first save when it does not exist yet.
TEST_F(ClientDataStoreTest, SaveCreatesTheFolders) {
    store.setFolder(wide(temp.path / "New World"));
    ASSERT_TRUE(store.savePlayer(ClientSaveData{L"Cy", {}, 0, 0}));
    EXPECT_TRUE(std::filesystem::exists(temp.path / "New World" / "Cy" / "playerSave.dat"));
}

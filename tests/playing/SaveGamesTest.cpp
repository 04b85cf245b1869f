/*
 * Runs SaveGames against a real temporary folder and checks names, creation, listing and deletion
 * by what is then on disk and in the log. Creation answers with one string, either the new path or
 * an error constant, and deletion takes the path of the running world to spare it. The last test
 * loads the generator list from the source tree, then from a path that does not exist.
 */
#include "app/states/SaveGames.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

struct SaveFolder {
    TempFolder temp;
    // Initialised from temp.path, so temp has to be declared before it.
    fs::path saves = temp.path / "Saves";
    SaveFolder() { fs::create_directories(saves); }
    // The closing slash matters: the path of a new world is this string with the name put straight
    // after it.
    std::wstring folder() const { return saves.wstring() + L"/"; }
};

}  // namespace

TEST(SaveGames, WorldNamesThatCannotBeFolderNamesAreRefused) {
    SaveFolder f;
    SaveGames games(f.folder());
    // A file beside the save folder that a bad name could reach.
    std::ofstream(f.temp.path / "keep.txt") << "precious";
    // From inside Saves, "../Other" would lead here.
    fs::create_directories(f.temp.path / "Other");
    // Refused are the empty name, the dot names, both kinds of slash, a space at either end,
    // control characters and names that are too long.
    const std::wstring refused[] = {L"", L".", L"..", L"a/b", L"..\\Other", L"../Other", L" lead", L"trail ",
                                    L"tab\there", L"bell\x07", L"line\nfeed", std::wstring(256, L'x'),
                                    // 86 three-byte characters: 258 bytes.
                                    std::wstring(86, L'\x20AC')};
    for (const std::wstring& name : refused) {
        // Some names hold control characters, so the trace gives the length instead of the text.
        SCOPED_TRACE(testing::Message() << "name of " << name.size() << " units");
        EXPECT_FALSE(SaveGames::isValidName(name));
        // The error comes back where a path would, so a caller has to compare the result before
        // using it as one.
        EXPECT_EQ(games.createSaveGame(name), SaveGames::kInvalidError);
        EXPECT_FALSE(games.deleteSaveGame(name, L""));
        EXPECT_TRUE(games.pathFor(name).empty());
    }
    EXPECT_TRUE(fs::exists(f.temp.path / "keep.txt"));
    EXPECT_TRUE(fs::exists(f.temp.path / "Other"));
    EXPECT_TRUE(games.getSaveGameList().empty()) << "nothing was created";
    // 255 one-byte characters are the longest name accepted, one fewer than the refused 256. A
    // character outside ASCII is fine as long as the bytes fit.
    for (const std::wstring& name : {std::wstring(L"My World"), std::wstring(255, L'x'), std::wstring(L"Welt \x20AC")})
        EXPECT_TRUE(SaveGames::isValidName(name));
}

TEST(SaveGames, CreateListAndDeleteInTheSaveFolder) {
    SaveFolder f;
    // In place before the first call, so that it catches the messages checked below.
    LogCapture log;
    SaveGames games(f.folder());
    const std::wstring path = games.createSaveGame(L"Island");
    EXPECT_EQ(path, f.folder() + L"Island");
    EXPECT_TRUE(fs::is_directory(path));
    EXPECT_EQ(games.createSaveGame(L"Island"), SaveGames::kDuplicateError);
    EXPECT_TRUE(log.contains(L"Save game \"" + path + L"\" already exists."));
    std::ofstream(f.saves / "notes") << "a file, not a world";
    EXPECT_EQ(games.createSaveGame(L"notes"), SaveGames::kDuplicateError) << "a file of the name counts";
    games.createSaveGame(L"Bay");
    // Made in the order Island, Bay. The file "notes" is left out here, although it blocks
    // creation and saveGameExists() reports it.
    EXPECT_EQ(games.getSaveGameList(), (std::vector<std::wstring>{L"Bay", L"Island"})) << "folders, sorted";
    EXPECT_TRUE(games.saveGameExists(L"notes"));
    EXPECT_FALSE(games.saveGameExists(L""));

    // The running world stays; another goes with what it holds.
    std::ofstream(fs::path(path) / "savedata.dat") << "world";
    // The second argument is the running world's path, in the form createSaveGame() returned; a
    // match refuses the deletion.
    EXPECT_FALSE(games.deleteSaveGame(L"Island", path));
    EXPECT_TRUE(fs::exists(fs::path(path) / "savedata.dat"));
    // With another world named as running, the same call removes the folder and the file in it.
    EXPECT_TRUE(games.deleteSaveGame(L"Island", f.folder() + L"Bay"));
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(log.contains(L"Deleting Save Game: Island..."));
    EXPECT_FALSE(games.deleteSaveGame(L"Gone", L""));

    // A link in the save folder that leads out of it is not followed.
    fs::create_directories(f.temp.path / "Elsewhere");
    std::ofstream(f.temp.path / "Elsewhere" / "x") << "outside";
    fs::create_directory_symlink(f.temp.path / "Elsewhere", f.saves / "Link");
    // Refusing is not enough by itself: the file behind the link must also still be there.
    EXPECT_FALSE(games.deleteSaveGame(L"Link", L""));
    EXPECT_TRUE(fs::exists(f.temp.path / "Elsewhere" / "x"));

    // This folder is never created. Listing it gives an empty list and a log entry.
    SaveGames missing((f.temp.path / "NoSuch").wstring() + L"/");
    EXPECT_TRUE(missing.getSaveGameList().empty());
    EXPECT_TRUE(log.contains(L":Error: Saves directory does not exist, can't generate save list."));
}

TEST(GeneratorList, TheShippedGenerationFile) {
    GeneratorList list;
    ASSERT_TRUE(list.load(VORRICK_SOURCE_DIR L"/Assets/Data/Generation/generation.txt"));
    EXPECT_EQ(list.version, 1);
    // Stops the test here, since front() on an empty vector is undefined.
    ASSERT_FALSE(list.names.empty());
    EXPECT_EQ(list.names.front(), L"Creative");
    // find() gives the position in names, or -1 when there is no such name.
    EXPECT_EQ(list.find(L"Creative"), 0);
    EXPECT_EQ(list.find(L"creative"), -1) << "names differ by case";

    LogCapture log;
    GeneratorList none;
    EXPECT_FALSE(none.load(L"/no/such/generation.txt"));
    EXPECT_TRUE(none.names.empty());
    EXPECT_TRUE(log.contains(L"Failed to successfully parse generation.txt!"));
}

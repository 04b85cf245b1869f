/*
 * Gives each save test its own temp folder, captured log lines and helpers to write, read and list
 * files. SetUp fills the paths and starts the capture, so a derived fixture that overrides it must
 * call it before using either; TearDown ends the capture before the temp folder member is
 * destroyed.
 */
#pragma once
#include "support/LogCapture.h"
#include "core/DebugOutput.h"
#include "core/FileSystem.h"
#include "core/StringUtils.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// A temp folder with an asset tree and a world folder, and the log lines.
class PersistenceFixture : public ::testing::Test {
protected:
    void SetUp() override {
        capture = std::make_unique<LogCapture>();  // the host keeps channel 18
        assets = temp.path / "Assets";
        worldFolder = temp.path / "Saves" / "World One";
        std::filesystem::create_directories(worldFolder);
    }
    void TearDown() override { capture.reset(); }

    std::wstring wide(const std::filesystem::path& path) const { return toWide(path.string()); }
    std::wstring worldFolderWide() const { return wide(worldFolder); }

    void writeFile(const std::filesystem::path& file, const std::string& bytes) {
        // Missing parents are made here, so a test can name a deep path directly.
        std::filesystem::create_directories(file.parent_path());
        // The temporary stream closes at the end of this statement, so the bytes are written out
        // before the next read.
        std::ofstream(file, std::ios::binary) << bytes;
    }
    std::string readBytes(const std::filesystem::path& file) {
        std::string bytes;
        EXPECT_TRUE(FileSystem::readFile(file, bytes)) << file;
        return bytes;
    }
    bool logged(const std::wstring& text) const { return capture->contains(text); }
    // Every file below the folder, relative to it.
    std::vector<std::string> filesBelow(const std::filesystem::path& folder) {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
            if (entry.is_regular_file())
                files.push_back(std::filesystem::relative(entry.path(), folder).generic_string());
        // Directory order is unspecified; sorting lets tests compare with a fixed list.
        std::sort(files.begin(), files.end());
        return files;
    }

    TempFolder temp;
    std::filesystem::path assets;
    std::filesystem::path worldFolder;
    std::unique_ptr<LogCapture> capture;
    // The live list, not a copy: clearing it makes later checks see new lines only.
    std::vector<std::wstring>& log() { return capture->lines; }
};

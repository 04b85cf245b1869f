/*
 * Publishes a config whose search folder is a new temp folder and collects log text in a list, so
 * a test can write an asset, load it by name and check what was logged. A derived fixture that
 * overrides SetUp or TearDown has to call these too, as they install and withdraw the global
 * config pointer and the log sink.
 */
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/DebugOutput.h"
#include "core/EngineGlobals.h"
#include "core/GameConfig.h"
#include "core/StringUtils.h"

// A temp folder that asset paths resolve in (one per test, named after it),
// and the log lines of the test.
class TempAssetsTest : public ::testing::Test {
protected:
    explicit TempAssetsTest(std::string folderTag = "vorrick_content_") : folderTag(std::move(folderTag)) {}

    void SetUp() override {
        DebugOutput::getInstance()->setOwnerThread();
        DebugOutput::getInstance()->setNarrowSink([this](int, int, const std::string& text) { log.push_back(text); });
        // The process id keeps test programs running side by side apart.
        folder =
            std::filesystem::temp_directory_path() / (folderTag + std::to_string(::getpid()) + "_" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
        config.searchFolders = {toWide(folder.string())};
        // This subfolder is not created here, so the fallback finds nothing unless a test writes
        // under "fallback/".
        config.fallbackDirectory = toWide((folder / "fallback").string());
        EngineGlobals::getInstance()->gameConfig = &config;
    }

    void TearDown() override {
        // The global points at a member of this fixture and the sink captures this, so both go
        // before the fixture is destroyed.
        EngineGlobals::getInstance()->gameConfig = nullptr;
        DebugOutput::getInstance()->setNarrowSink(nullptr);
        // With an error code, a failed removal does not throw out of the tear-down.
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }

    // Writes a fixture file; returns its asset name (relative).
    std::string write(const std::string& name, const std::string& text) {
        // A name may hold subfolders: "a/b.txt" first creates a.
        std::filesystem::create_directories((folder / name).parent_path());
        std::ofstream(folder / name, std::ios::binary) << text;
        return name;
    }
    std::string full(const std::string& name) const { return (folder / name).generic_string(); }

    bool logged(const std::string& part) const {
        for (const std::string& l : log)
            if (l.find(part) != std::string::npos)
                return true;
        return false;
    }

    const std::string folderTag;
    GameConfig config{GameConfig::DefaultsOnly{}};
    std::filesystem::path folder;
    std::vector<std::string> log;
};

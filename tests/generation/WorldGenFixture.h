#pragma once
#include "support/LogCapture.h"
#include "core/DataFile.h"
#include "core/DebugOutput.h"
#include "core/EngineGlobals.h"
#include "core/GameConfig.h"
#include "world/generation/MaterialTable.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

// Parses block text held in the test; fails the test when it does not parse.
inline std::unique_ptr<DataFile> parseText(const std::string& text) {
    auto file = std::make_unique<DataFile>();
    EXPECT_TRUE(file->loadFromString(text)) << text;
    return file;
}

// A few materials with the names the fixtures use.
inline const char* kFixtureMaterials = R"(Materials
{
	NaturalMaterials
	{
		Air
		{
			name = "Air"
		}
		Rock
		{
			name = "Rock"
		}
		Dirt
		{
			name = "Dirt"
		}
		Sand
		{
			name = "Sand"
		}
		Gravel
		{
			name = "Gravel"
		}
	}
}
)";

inline std::unique_ptr<MaterialTable> makeMaterials(const char* text = kFixtureMaterials) {
    auto table = std::make_unique<MaterialTable>();
    auto file = parseText(text);
    table->loadRoot(file->root.get());
    return table;
}

// Collects log lines for the test's duration.
class WorldGenTest : public ::testing::Test {
protected:
    void SetUp() override {
        DebugOutput::destroyInstance();
        capture = std::make_unique<LogCapture>();
        config = std::make_unique<GameConfig>(GameConfig::DefaultsOnly{});
    }
    void TearDown() override {
        capture.reset();
        DebugOutput::destroyInstance();
    }

    int countLog(const std::wstring& part) const { return capture->count(part); }
    std::vector<std::wstring>& logLines() { return capture->lines; }

    std::unique_ptr<LogCapture> capture;
    std::unique_ptr<GameConfig> config;
};

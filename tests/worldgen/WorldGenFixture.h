/*
 * Builds parsed files and material tables from text held in a test, and captures log output for
 * checking. makeMaterials goes through parseText, so bad text is reported there. WorldGenTest
 * sends the lines of a fresh DebugOutput to logLines, which countLog searches.
 */
#pragma once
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
    // A non-fatal check: after a failed parse the test carries on and the caller still gets the
    // file object.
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
    // The parsed file is destroyed on return; only the table outlives it.
    table->loadRoot(file->root.get());
    return table;
}

// Collects log lines for the test's duration.
class WorldGenTest : public ::testing::Test {
protected:
    void SetUp() override {
        DebugOutput::destroyInstance();
        DebugOutput* log = DebugOutput::getInstance();
        log->setOwnerThread();
        // The sink captures this, so TearDown destroys the logger before the fixture goes away.
        log->setDebuggerSink([this](const std::wstring& s) { logLines.push_back(s); });
        config = std::make_unique<GameConfig>(GameConfig::DefaultsOnly{});
    }
    void TearDown() override { DebugOutput::destroyInstance(); }

    // Counts matching lines, not occurrences: a line holding part twice adds one.
    int countLog(const std::wstring& part) const {
        int n = 0;
        for (const auto& line : logLines)
            if (line.find(part) != std::wstring::npos) ++n;
        return n;
    }

    std::vector<std::wstring> logLines;
    std::unique_ptr<GameConfig> config;
};

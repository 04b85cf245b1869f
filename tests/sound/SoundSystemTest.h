#pragma once
// A sound system on the device a test opens, its settings resolving assets
// in a temp folder, and the log lines it writes.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "Platform/Sound/ISoundDevice.h"
#include "core/DebugOutput.h"
#include "core/EngineGlobals.h"
#include "core/GameConfig.h"
#include "core/StringUtils.h"
#include "sound/SoundSystem.h"
#include "support/TempFolder.h"

class SoundSystemTest : public ::testing::Test {
protected:
    // The device the system opens when it initialises; null (with AL's
    // reason in code) when there is none.
    virtual std::unique_ptr<ISoundDevice> openDevice(unsigned& code) = 0;

    void SetUp() override {
        DebugOutput::getInstance()->setOwnerThread();
        DebugOutput::getInstance()->setDebuggerSink([this](const std::wstring& line) { log += toNarrow(line); });
        config.fallbackDirectory = toWide(folder.path.string());
        EngineGlobals::getInstance()->gameConfig = &config;
        system = std::make_unique<SoundSystem>([this](unsigned& code) { return openDevice(code); });
    }
    void TearDown() override {
        system.reset();
        EngineGlobals::getInstance()->gameConfig = nullptr;
        DebugOutput::destroyInstance();
    }

    // Writes a file under Sound/ in the temp folder; returns its asset name.
    std::wstring writeFile(const std::string& name, const std::string& bytes) {
        std::filesystem::create_directories(folder.path / "Sound");
        std::ofstream(folder.path / "Sound" / name, std::ios::binary) << bytes;
        return toWide("Sound/" + name);
    }
    // A 16-bit WAVE header for the data that follows it; the byte rate and
    // the block alignment are written as given (the reader derives them).
    static std::string waveHeader(uint32_t dataBytes, uint16_t channels, uint16_t tag, uint32_t rate = 22050,
                                  uint32_t byteRate = 0, uint16_t blockAlign = 0) {
        std::string h;
        auto u32 = [&](uint32_t v) { h.append(reinterpret_cast<const char*>(&v), 4); };
        auto u16 = [&](uint16_t v) { h.append(reinterpret_cast<const char*>(&v), 2); };
        h += "RIFF";
        u32(36 + dataBytes);
        h += "WAVEfmt ";
        u32(16);
        u16(tag);
        u16(channels);
        u32(rate);
        u32(byteRate);
        u16(blockAlign);
        u16(16);
        h += "data";
        u32(dataBytes);
        return h;
    }

    TempFolder folder;
    GameConfig config{GameConfig::DefaultsOnly{}};
    std::string log;
    std::unique_ptr<SoundSystem> system;
};

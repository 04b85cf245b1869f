/*
 * Hands the sound system a recording device while keeping a raw pointer to it, so a test can
 * inspect what the initialised system asked for.
 */
#pragma once
// A sound system initialised on a recording device.
#include "FakeSoundDevice.h"
#include "SoundSystemTest.h"

class FakeDeviceSoundTest : public SoundSystemTest {
protected:
    std::unique_ptr<ISoundDevice> openDevice(unsigned&) override {
        auto d = std::make_unique<FakeSoundDevice>();
        device = d.get();
        return d;
    }
    void SetUp() override {
        SoundSystemTest::SetUp();
        ASSERT_TRUE(system->Initialize());
    }

    FakeSoundDevice* device = nullptr;
};

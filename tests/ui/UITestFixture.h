#pragma once
#include "../input/FakeClock.h"
#include "support/RecordingRenderer.h"
#include "core/EngineGlobals.h"
#include "core/InputSystem.h"
#include "ui/UIManager.h"
#include <gtest/gtest.h>

// A published UI manager at a window size, an input system, a hand-moved
// clock and the recording renderer.
class UITest : public ::testing::Test {
protected:
    UITest() {
        clock.advance(10.0);
        manager = new UIManager(renderer);
        manager->Initialize();
        manager->setScale(1920.0f, 1080.0f);
        EngineGlobals::getInstance()->uiManager = manager;
        EngineGlobals::getInstance()->inputSystem = &input;
    }
    ~UITest() override {
        delete manager;
        EngineGlobals::getInstance()->inputSystem = nullptr;
    }
    // One frame with the mouse at a client pixel.
    void frameAt(int x, int y, double seconds = 0.016) {
        clock.advance(seconds);
        input.cursorClient = POINT{x, y};
        manager->Process();
    }

    FakeClock clock;
    RecordingRenderer renderer;
    InputSystem input;
    UIManager* manager;
};

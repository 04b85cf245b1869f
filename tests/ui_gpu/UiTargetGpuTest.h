#pragma once
#include <memory>

#include "core/InputSystem.h"
#include "support_gpu/EngineGpuTest.h"
#include "ui/UIGpuRenderer.h"
#include "ui/UIManager.h"

// The interface drawn by the real renderer into a 640 by 360 target (a
// third of the design size), the UI manager and the input published.
class UiTargetGpuTest : public EngineGpuTest {
protected:
    static constexpr int w = 640, h = 360;

    void SetUp() override {
        EngineGpuTest::SetUp();
        if (HasFatalFailure())
            return;
        target = bindTarget(w, h, rtv);
        renderer = std::make_unique<UIGpuRenderer>();
        ui = std::make_unique<UIManager>(*renderer);
        ui->Initialize();
        ui->setScale(static_cast<float>(w), static_cast<float>(h));
        EngineGlobals::getInstance()->uiManager = ui.get();
        EngineGlobals::getInstance()->inputSystem = &input;
    }
    void TearDown() override {
        EngineGlobals::getInstance()->inputSystem = nullptr;
        EngineGlobals::getInstance()->uiManager = nullptr;
        ui.reset();
        renderer.reset();
        target.reset();
        rtv.reset();
        EngineGpuTest::TearDown();
    }

    std::shared_ptr<gpu::RenderTargetView> rtv;
    std::shared_ptr<gpu::Texture2D> target;
    std::unique_ptr<UIGpuRenderer> renderer;
    std::unique_ptr<UIManager> ui;
    InputSystem input;
};

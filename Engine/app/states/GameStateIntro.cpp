/*
 * Plays a timed title sequence and then asks for state 1. InitialEnter fades the picture in and
 * sets nextStepTime; Process compares that time with the clock every frame and calls runStep when
 * it has come. The first step fades the picture out, and its fade callback creates the captions
 * and sets the next time. The second step fades the captions out, and its callback leaves through
 * skipIntro, the same exit the bound key takes.
 */
#include "app/states/GameStateIntro.h"
#include "core/EngineGlobals.h"
#include "core/InputSystem.h"
#include "core/Timer.h"
#include "ui/UIManager.h"
#include "ui/UIRenderer.h"
#include "ui/UISprite.h"
#include "ui/UIStaticText.h"
#include "sound/SoundSystem.h"

double GameStateIntro::now() const {
    // Without a timer the clock stands at 0, so the first step, due at 2.0, does not come and only
    // the skip key leaves the state.
    return globals->timer ? globals->timer->getTime() : 0.0;
}

int GameStateIntro::Initialize() {
    setupInput([this](InputSystem& in) {
        in.bind(
            L"Skip Intro",
            [this](bool pressed) {
                if (pressed)
                    skipIntro();
            },
            InputSystem::kOncePerPress);
    });
    setupUI();
    return 0;
}

void GameStateIntro::skipIntro() {
    if (globals->changeState)
        globals->changeState(1);
}

void GameStateIntro::InitialEnter() {
    titlePicture = new UISprite();
    titlePicture->Initialize(0.0f, 0.0f, 1920.0f, 1080.0f);
    titlePicture->setTexture("UI/textures/title.tga");
    titlePicture->controller.startFade(0.0f, 1.0f, 1.0f, 0.0f);
    ui->addUIObject(titlePicture);
    nextStepTime = now() + 2.0;
    ui->getRenderer().playSound(L"GameIntro");
}

void GameStateIntro::runStep() {
    if (introStep == 0) {
        titlePicture->controller.startFade(1.0f, 0.0f, 1.0f, 0.0f);
        // The second half of runStep uses both captions unchecked. That holds because introStep
        // becomes 1 only in this callback, which also creates them.
        titlePicture->controller.setFadeCallback([this] {
            titlePicture->controller.stopFade();
            introStep = 1;
            engineCaption = new UIStaticText();
            // Both captions centred on the screen, "Powered By" just above.
            engineCaption->Initialize(960.0f, 500.0f, 0.0f, 0.0f);
            engineCaption->centeredText = true;
            engineCaption->setFont(L"VorrickChat", 60);
            engineCaption->setText(L"The Caldrith Engine");
            engineCaption->controller.startFade(0.0f, 1.0f, 1.5f, 0.0f);
            ui->addUIObject(engineCaption);
            poweredByCaption = new UIStaticText();
            poweredByCaption->Initialize(960.0f, 455.0f, 0.0f, 0.0f);
            poweredByCaption->centeredText = true;
            poweredByCaption->setFont(L"VorrickChat", 24);
            poweredByCaption->setText(L"Powered By");
            poweredByCaption->controller.startFade(0.0f, 1.0f, 0.5f, 0.0f);
            ui->addUIObject(poweredByCaption);
            nextStepTime = now() + 2.5;
        });
        return;
    }
    engineCaption->controller.startFade(1.0f, 0.0f, 0.5f, 0.0f);
    poweredByCaption->controller.startFade(1.0f, 0.0f, 1.0f, 0.0f);
    poweredByCaption->controller.setFadeCallback([this] {
        // Stopped first: the ended fade would otherwise call back on every
        // later visit and leave the Intro again as soon as it is re-entered.
        poweredByCaption->controller.stopFade();
        skipIntro();
    });
}

int GameStateIntro::Process() {
    markFrameStart();
    ui->Process();
    input->updateCursor();
    input->update();
    // Zero means that no step is waiting. It is cleared before the step runs, so a step starts
    // once while its fade goes on, until a callback sets a new time.
    if (nextStepTime != 0.0 && nextStepTime <= now()) {
        nextStepTime = 0.0;
        runStep();
    }
    return 0;
}

int GameStateIntro::Render() {
    renderUIFrame();
    holdFrame();
    return 0;
}

// The on-screen notice: what PlayerNotices holds is drawn until OK is
// clicked, whichever manager shows it, above widgets added after it.
#include "UITestFixture.h"
#include "core/PlayerNotices.h"
#include "ui/UIButton.h"
#include "ui/UIContainer.h"
#include "ui/UINoticeBox.h"
#include "ui/UIStaticText.h"
#include <algorithm>
#include <thread>

namespace {

bool drew(const RecordingRenderer& r, const std::wstring& text) {
    return std::any_of(r.texts.begin(), r.texts.end(), [&](const auto& t) { return t.text == text; });
}

}  // namespace

TEST(PlayerNoticesTest, LinesAreHeldOnceTrimmedAndTakenTogether) {
    PlayerNotices notices;
    const uint64_t start = notices.revision();
    notices.post(L"The connection to the server was lost.\n");
    notices.post(L"The connection to the server was lost.");
    notices.post(L" \n");
    notices.post(L"Config/user_config.txt was unreadable.");
    EXPECT_EQ(notices.held(), (std::vector<std::wstring>{L"The connection to the server was lost.",
                                                         L"Config/user_config.txt was unreadable."}));
    EXPECT_NE(notices.revision(), start);
    const uint64_t before = notices.revision();
    EXPECT_EQ(notices.take().size(), 2u);
    EXPECT_TRUE(notices.empty());
    EXPECT_NE(notices.revision(), before);

    // Posts from other threads all arrive.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&notices, t] {
            for (int i = 0; i < 50; ++i)
                notices.post(L"line " + std::to_wstring(t * 100 + i));
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(notices.held().size(), 200u);
}

TEST_F(UITest, TheNoticeShowsWhatIsHeldAboveLaterWidgetsUntilOkIsClicked) {
    PlayerNotices notices;
    auto* box = new UINoticeBox(notices);
    box->Initialize(410.0f, 928.0f, 0.0f, 0.0f);
    manager->addUIObject(box);
    manager->keepOnTop(box);
    // A screen made after the notice, under all of it (the creative
    // inventory, a dialog made on first use), taking clicks of its own.
    auto* later = new UIButton();
    later->Initialize(0, 0, 1920, 1080);
    int laterClicks = 0;
    later->bindInput(
        L"LClick", [&](bool pressed) { laterClicks += pressed; }, InputSystem::kOncePerPress);
    manager->addUIObject(later);

    frameAt(5, 5);
    manager->Render();
    EXPECT_FALSE(box->isShowing());
    EXPECT_TRUE(renderer.texts.empty()) << "nothing is drawn while nothing is held";
    EXPECT_EQ(manager->getRoot()->children.back(), box);

    for (int i = 1; i <= 5; ++i)
        notices.post(L"Notice " + std::to_wstring(i));
    frameAt(5, 5);
    renderer.texts.clear();
    manager->Render();
    EXPECT_TRUE(box->isShowing());
    // The newest lines when more are held than fit.
    EXPECT_FALSE(drew(renderer, L"Notice 1"));
    for (int i = 2; i <= 5; ++i)
        EXPECT_TRUE(drew(renderer, L"Notice " + std::to_wstring(i))) << i;
    ASSERT_NE(box->okButton, nullptr);
    EXPECT_TRUE(drew(renderer, L"OK"));

    // Held across frames until dismissed.
    for (int i = 0; i < 3; ++i)
        frameAt(5, 5);
    EXPECT_TRUE(box->isShowing());
    EXPECT_EQ(notices.held().size(), 5u);

    // A click on OK, where the button is on screen.
    float at[2], size[2];
    box->okButton->getAbsolutePosition(at);
    box->okButton->getPixelSize(size);
    const int x = int(at[0] + size[0] / 2), y = int(at[1] + size[1] / 2);
    // From outside the window: the screen and the button are entered together.
    frameAt(5000, 5000);
    frameAt(x, y);
    input.keyStates->state[1] = InputSystem::eKeyWentDown;
    frameAt(x, y);
    input.update();
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(laterClicks, 0) << "the click went to the screen under the notice";
    frameAt(x, y);
    renderer.texts.clear();
    manager->Render();
    EXPECT_FALSE(box->isShowing());
    EXPECT_TRUE(renderer.texts.empty());
    EXPECT_EQ(input.overrideCallbacks, &later->keyCallbacks) << "the hidden button gave back the screen's key table";
}

#include "UiTargetGpuTest.h"
#include "app/states/PlayingHud.h"
#include "support/NullInventoryHost.h"
#include "ui/UIHandSlot.h"
#include <cstdlib>

namespace {

class HudGpuTest : public UiTargetGpuTest {};

// Lit pixels (any alpha) in a box of the read-back, whose rows run from the top.
int litIn(const std::vector<uint8_t>& bytes, int w, int x0, int y0, int x1, int y1) {
    int lit = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            lit += bytes[(static_cast<size_t>(y) * w + x) * 4 + 3] > 0;
    return lit;
}

}  // namespace

// The playing HUD: the creative hot bar along the bottom, then the survival
// status bars, and nothing in the middle of the view.
TEST_F(HudGpuTest, TheHotBarAndStatusBarsDrawAtTheBottomOfTheView) {
    NullInventoryHost items;
    PlayingHud hud(items);
    hud.build(*ui, nullptr, {});
    hud.showWorldEntered(0);

    ui->Render();
    std::vector<uint8_t> bytes = readBack(target.get());
    ASSERT_EQ(bytes.size(), static_cast<size_t>(w * h * 4));
    EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors[0]);
    // The hot bar: 864 by 96 centred on (960, 1018), so x 176..464, y 323..355.
    const int hotBar = litIn(bytes, w, 176, 323, 464, 355);
    EXPECT_GT(hotBar, 288 * 32 / 20) << "the hot bar's frame and slots";
    EXPECT_EQ(litIn(bytes, w, 100, 100, 260, 250), 0) << "the view above stays clear";
    EXPECT_GT(litIn(bytes, w, 310, 170, 330, 190), 0) << "the crosshair";

    hud.setGameMode(1);
    hud.clearHandSlot();  // as the player's reset leaves it: the empty hand
    // A fresh target: the interface draws over what is there.
    std::shared_ptr<gpu::RenderTargetView> survivalView;
    auto survival = bindTarget(w, h, survivalView);
    ui->Render();
    bytes = readBack(survival.get());
    EXPECT_FALSE(hud.handSlot->hidden) << "the hand slot is up in survival";
    // The health bar: 153 by 13 centred on (960, 1035): x 294..345, y 343..347.
    EXPECT_GT(litIn(bytes, w, 294, 343, 345, 347), 51 * 4 / 2) << "the health bar";
    EXPECT_EQ(litIn(bytes, w, 180, 323, 280, 340), 0) << "no hot bar in survival";
    // The empty hand: its picture 100 by 100 at the slot's corner, the slot
    // 140 by 128 centred on (1210, 1041): x 380..413, y 326..359; the
    // hand's clear slot over it leaves it as it is.
    EXPECT_GT(litIn(bytes, w, 380, 326, 413, 359), 33 * 33 / 8) << "the hand picture";
}

#include "../ui/MenuFakes.h"
#include "UiTargetGpuTest.h"
#include "support/TempFolder.h"
#include "ui/UINewGameDialog.h"
#include <cstdlib>

namespace {
// The menu's new-world dialog, read back and checked by regions.
class DialogGpuTest : public UiTargetGpuTest {};

struct Pixel {
    int r, g, b, a;
};

Pixel at(const std::vector<uint8_t>& bytes, int w, int h, int x, int y) {
    // Read-back rows run from the top, as the widgets are placed.
    (void)h;
    const size_t i = (static_cast<size_t>(y) * w + x) * 4;
    return {bytes[i], bytes[i + 1], bytes[i + 2], bytes[i + 3]};
}

int distance(Pixel a, Pixel b) {
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}
}

TEST_F(DialogGpuTest, TheNewWorldDialogDrawsItsFrameAndButtons) {
    TempFolder saves;
    FakeMenu menu;
    FakeWorld world;
    auto* dialog = new UINewGameDialog(menu, world, config, SaveGameFolder(saves.path));
    dialog->Initialize(255, 240, 1524, 679);
    ui->addUIObject(dialog);
    ui->Render();
    const std::vector<uint8_t> bytes = readBack(target.get());
    ASSERT_EQ(bytes.size(), static_cast<size_t>(w * h * 4));
    EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors[0]);

    const Pixel outside = at(bytes, w, h, 20, 20);
    const Pixel frame = at(bytes, w, h, 583, 300);   // the faded background, right of the option list
    const Pixel button = at(bytes, w, h, 164, 122);  // the middle of "Start Game"
    const Pixel check = at(bytes, w, h, 113, 145);   // the host check box
    EXPECT_EQ(outside.a + outside.r + outside.g + outside.b, 0) << "nothing drawn outside the dialog";
    EXPECT_GT(frame.a, 0) << "the background picture is drawn";
    EXPECT_GT(distance(button, frame), 30)
        << "the button stands out of the background: " << button.r << "," << button.g << "," << button.b << " against "
        << frame.r << "," << frame.g << "," << frame.b;
    EXPECT_GT(distance(check, frame), 10);
    int lit = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            lit += at(bytes, w, h, x, y).a > 0;
    EXPECT_GT(lit, w * h / 3) << "not blank";
}

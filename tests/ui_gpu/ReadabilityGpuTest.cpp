// What the player reads, drawn by the real renderer at full size with the
// shipped fonts and read back: chat lines on a white scene, the dialogs'
// text boxes, the chosen options tab and the chosen world. Contrast is the
// ratio of relative luminances, (lighter + 0.05) / (darker + 0.05), as
// measured on the picture; 4.5 is what small text needs.
#include "../ui/MenuFakes.h"
#include "UiTargetGpuTest.h"
#include "render/Text.h"
#include "support/TempFolder.h"
#include "ui/UIChatWindow.h"
#include "ui/UIInputBox.h"
#include "ui/UIButton.h"
#include "ui/UIListBox.h"
#include "ui/UIListBoxText.h"
#include "ui/UILoadGameDialog.h"
#include "ui/UINewGameDialog.h"
#include "ui/UIOptionsDialog.h"
#include "ui/UISprite.h"
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

namespace {

constexpr int kW = 1920, kH = 1080;

struct Rgb {
    double r = 0, g = 0, b = 0;
};

double channel(double c) {
    c /= 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
double luminance(const Rgb& c) {
    return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
}
double contrast(const Rgb& a, const Rgb& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

struct Picture {
    std::vector<uint8_t> bytes;
    Rgb at(int x, int y) const {
        const size_t i = (size_t(y) * kW + size_t(x)) * 4;
        return {double(bytes[i]), double(bytes[i + 1]), double(bytes[i + 2])};
    }
    // The box's text against what borders it: the background is the most
    // common colour (the median of each channel); the text, the few pixels
    // farthest from it on the side of the farthest one (its cores, not its
    // smoothed edges); what borders it, the other pixels within two of those
    // (the box, or the text's outline).
    double textContrast(int x0, int y0, int w, int h) const {
        std::vector<double> lum(size_t(w) * size_t(h));
        std::vector<double> v[3];
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x) {
                const Rgb p = at(x, y);
                lum[size_t(y - y0) * size_t(w) + size_t(x - x0)] = luminance(p);
                v[0].push_back(p.r), v[1].push_back(p.g), v[2].push_back(p.b);
            }
        double median[3];
        for (int c = 0; c < 3; ++c) {
            std::nth_element(v[c].begin(), v[c].begin() + long(v[c].size() / 2), v[c].end());
            median[c] = v[c][v[c].size() / 2];
        }
        const double bg = luminance({median[0], median[1], median[2]});
        const auto [lo, hi] = std::minmax_element(lum.begin(), lum.end());
        const bool lighter = *hi - bg >= bg - *lo;
        std::vector<double> side;
        for (double l : lum)
            if ((l > bg) == lighter)
                side.push_back(std::abs(l - bg));
        if (side.empty())
            return 1.0;
        const size_t n = std::max<size_t>(1, lum.size() / 40);
        std::sort(side.begin(), side.end(), std::greater<>());
        const double cut = side[std::min(n, side.size()) - 1];
        auto isText = [&](int x, int y) {
            const double l = lum[size_t(y) * size_t(w) + size_t(x)];
            return (l > bg) == lighter && std::abs(l - bg) >= cut;
        };
        double text = 0, border = 0;
        int texts = 0, borders = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const double l = lum[size_t(y) * size_t(w) + size_t(x)];
                if (isText(x, y)) {
                    text += l, ++texts;
                    continue;
                }
                bool near = false;
                for (int dy = -2; dy <= 2 && !near; ++dy)
                    for (int dx = -2; dx <= 2 && !near; ++dx)
                        near = x + dx >= 0 && x + dx < w && y + dy >= 0 && y + dy < h && isText(x + dx, y + dy);
                if (near)
                    border += l, ++borders;
            }
        if (!texts || !borders)
            return 1.0;
        const double a = text / texts, b = border / borders;
        return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
    }
    Rgb mean(int x0, int y0, int w, int h) const {
        Rgb m;
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x) {
                const Rgb p = at(x, y);
                m.r += p.r;
                m.g += p.g;
                m.b += p.b;
            }
        const double n = double(w) * double(h);
        return {m.r / n, m.g / n, m.b / n};
    }
};

double distance(const Rgb& a, const Rgb& b) {
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

// The interface at its design size over a scene of one colour, with the
// shipped fonts.
class ReadabilityGpuTest : public UiTargetGpuTest {
protected:
    void SetUp() override {
        UiTargetGpuTest::SetUp();
        if (HasFatalFailure())
            return;
        // Text is placed in the back buffer's pixels: it takes the target's size.
        ASSERT_TRUE(D3DGlobals::getInstance()->swapChain->resizeBuffers(kW, kH));
        text = std::make_unique<Text>(toWide(VORRICK_RUN_DIR "/Assets/Data/fonts.txt"));
        EngineGlobals::getInstance()->text = text.get();
        ui->setScale(float(kW), float(kH));
    }
    void TearDown() override {
        EngineGlobals::getInstance()->text = nullptr;
        text.reset();
        if (gpu::SwapChain* chain = D3DGlobals::getInstance()->swapChain)
            chain->resizeBuffers(deviceWidth, deviceHeight);
        UiTargetGpuTest::TearDown();
    }
    Picture draw(const float scene[4]) {
        std::shared_ptr<gpu::RenderTargetView> view;
        auto full = bindTarget(kW, kH, view);
        context()->clearRenderTargetView(view.get(), scene);
        ui->Render();
        Picture p;
        p.bytes = readBack(full.get());
        return p;
    }
    // The title screen's picture behind the dialogs.
    void addMenuBackdrop() {
        auto* backdrop = new UISprite();
        backdrop->Initialize(0, 0, 1920, 1080);
        backdrop->setTexture("ui/MainMenu/bg_texture.png");
        ui->addUIObject(backdrop);
    }
    std::unique_ptr<Text> text;
};

}  // namespace

// The chat's lines (a joined player, server chat) stand on the world once
// the chat box has faded: on snow-white they still read, each glyph ringed
// by a dark outline.
TEST_F(ReadabilityGpuTest, ChatLinesReadOnAWhiteScene) {
    auto* chat = new UIChatWindow();
    chat->Initialize(0.0f, 800.0f, 500.0f, 280.0f);
    ui->addUIObject(chat);
    chat->addMessage(L"Player has connected!");
    const float white[4] = {1, 1, 1, 1};
    const Picture p = draw(white);
    ASSERT_TRUE(errors.empty()) << errors[0];

    // The bottom line: from y 1028, 12 points high.
    const int x0 = 0, y0 = 1022, x1 = 260, y1 = 1050;
    int text = 0, enclosed = 0;
    Rgb textSum, darkSum;
    int dark = 0;
    auto isDark = [&](int x, int y) { return luminance(p.at(x, y)) < 0.2; };
    for (int y = y0 + 3; y < y1 - 3; ++y)
        for (int x = x0 + 3; x < x1 - 3; ++x) {
            const Rgb c = p.at(x, y);
            if (luminance(c) < 0.2) {
                ++dark;
                darkSum.r += c.r, darkSum.g += c.g, darkSum.b += c.b;
            }
            if (luminance(c) < 0.8)
                continue;
            // A white pixel with dark on all four sides close by: a glyph's.
            bool sides[4] = {false, false, false, false};
            for (int d = 1; d <= 3; ++d) {
                sides[0] = sides[0] || isDark(x - d, y);
                sides[1] = sides[1] || isDark(x + d, y);
                sides[2] = sides[2] || isDark(x, y - d);
                sides[3] = sides[3] || isDark(x, y + d);
            }
            if (sides[0] && sides[1] && sides[2] && sides[3]) {
                ++enclosed;
                textSum.r += c.r, textSum.g += c.g, textSum.b += c.b;
            }
            ++text;
        }
    ASSERT_GT(dark, 0) << "nothing dark round the line: unreadable on white";
    ASSERT_GT(enclosed, 40) << "the glyphs are not ringed by their outline";
    const Rgb glyph{textSum.r / enclosed, textSum.g / enclosed, textSum.b / enclosed};
    const Rgb ring{darkSum.r / dark, darkSum.g / dark, darkSum.b / dark};
    EXPECT_GE(contrast(glyph, ring), 4.5);
}

// The dialogs' orange text on their text boxes, and the chosen tab of the
// options, whose caption stands on its gold picture.
TEST_F(ReadabilityGpuTest, DialogTextKeepsItsContrast) {
    TempFolder saves;
    FakeMenu menu;
    FakeWorld world;
    addMenuBackdrop();
    auto* dialog = new UINewGameDialog(menu, world, config, SaveGameFolder(saves.path));
    dialog->Initialize(255, 240, 1524, 679);
    ui->addUIObject(dialog);
    dialog->seedBox->setText(L"20261216");
    const float black[4] = {0, 0, 0, 1};
    Picture p = draw(black);
    ASSERT_TRUE(errors.empty()) << errors[0];
    for (UIInputBox* box : {dialog->worldNameBox, dialog->seedBox}) {
        float at[2];
        box->getAbsolutePosition(at);
        EXPECT_GE(p.textContrast(int(at[0]), int(at[1]), 200, 32), 4.5) << toNarrow(box->getText());
    }

    dialog->hide();
    auto* options = new UIOptionsDialog(config, [](const std::wstring&) { return std::wstring(L"W"); });
    options->Initialize(255, 240, 1524, 679);
    ui->addUIObject(options);
    p = draw(black);
    float at[2];
    options->inputTabButton->getAbsolutePosition(at);
    const float* size = options->inputTabButton->controller.size;
    // The caption's band across the middle of the button.
    EXPECT_GE(p.textContrast(int(at[0] + size[0] * 0.2f), int(at[1] + size[1] * 0.2f), int(size[0] * 0.6f),
                             int(size[1] * 0.6f)),
              4.5)
        << "the chosen tab";
}

// The chosen world stands out from the others on its list, and its name
// reads on the bar that marks it.
TEST_F(ReadabilityGpuTest, TheChosenWorldIsMarkedOnTheList) {
    TempFolder saves;
    for (const char* name : {"Meadow", "Tundra"})
        std::filesystem::create_directories(saves.path / name);
    FakeMenu menu;
    FakeWorld world;
    addMenuBackdrop();
    auto* dialog = new UILoadGameDialog(menu, world, config, SaveGameFolder(saves.path));
    dialog->Initialize(255, 240, 1524, 679);
    ui->addUIObject(dialog);
    ASSERT_EQ(dialog->worldList->rows.size(), 2u);
    UIListBoxText* second = dialog->worldList->rows[1];
    second->select(true);
    ASSERT_EQ(dialog->worldList->selectedText, L"Tundra");
    const float black[4] = {0, 0, 0, 1};
    const Picture p = draw(black);
    ASSERT_TRUE(errors.empty()) << errors[0];

    auto rowBand = [&](const UIListBoxText* row, std::array<int, 4>& r) {
        float at[2];
        row->getAbsolutePosition(at);
        r = {int(at[0]), int(at[1]), 300, 22};
    };
    std::array<int, 4> chosen, other;
    rowBand(second, chosen);
    rowBand(dialog->worldList->rows[0], other);
    EXPECT_GT(distance(p.mean(chosen[0], chosen[1], chosen[2], chosen[3]),
                       p.mean(other[0], other[1], other[2], other[3])),
              120.0)
        << "the chosen row looks like the others";
    EXPECT_GE(p.textContrast(chosen[0], chosen[1], chosen[2], chosen[3]), 4.5) << "the chosen name on its bar";
}

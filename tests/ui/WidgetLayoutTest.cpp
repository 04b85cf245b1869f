/*
 * Checks where and how widgets are drawn, by comparing computed positions and recorded draw calls
 * with hand-worked numbers. Widgets are placed in units of a 1920 by 1080 design; setScale()
 * derives the factors from the window size, and Render() turns the tree into quads and texts that
 * the recording renderer keeps. Lists of recorded calls are cleared before a Render() whose calls
 * are counted after an earlier one.
 */
#include "UITestFixture.h"
#include "ui/UIAlphaBox.h"
#include "ui/UIContainer.h"
#include "ui/UISprite.h"
#include "ui/UIStaticText.h"

namespace {
UISprite* sprite(float x, float y, float w, float h, const char* texture = "ui/a.tga") {
    auto* s = new UISprite();
    s->Initialize(x, y, w, h);
    s->setTexture(texture);
    return s;
}
}

TEST_F(UITest, ScaleFactorsFollowTheWindow) {
    struct Case {
        float w, h, scale, sx, sy;
    };
    // The uniform scale is the smaller of the two axis factors. At 1280 by 1024 these are 0.667
    // and 0.948, so 0.667 is used; at 3840 by 1080 the x factor is 2 but the height holds the
    // uniform scale at 1.
    const Case cases[] = {{1920, 1080, 1, 1, 1},
                          {1280, 1024, 2.0f / 3.0f, 2.0f / 3.0f, 1024.0f / 1080.0f},
                          {960, 1080, 0.5f, 0.5f, 1},
                          {3840, 1080, 1, 2, 1}};
    for (const auto& c : cases) {
        manager->setScale(c.w, c.h);
        EXPECT_FLOAT_EQ(manager->uiScale, c.scale);
        EXPECT_FLOAT_EQ(manager->uiScaleX, c.sx);
        EXPECT_FLOAT_EQ(manager->uiScaleY, c.sy);
    }
}

TEST_F(UITest, PositionsScaleUniformlyOrPerAxisAndCentre) {
    // A window with unequal factors is needed to tell the modes apart: y 540 becomes 360 with the
    // uniform factor 2/3, but 512 when stretched by 1024/1080. The x results agree, as both use
    // 2/3.
    manager->setScale(1280.0f, 1024.0f);
    UISprite* plain = sprite(960, 540, 300, 150);
    UISprite* stretched = sprite(960, 540, 300, 150);
    stretched->stretched = true;
    UISprite* centred = sprite(960, 540, 300, 150);
    centred->centered = true;
    UISprite* child = sprite(30, 60, 10, 10);
    plain->addChild(child);
    for (UIObject* w : {plain, stretched, centred})
        manager->addUIObject(w);

    float p[2];
    plain->getAbsolutePosition(p);
    EXPECT_FLOAT_EQ(p[0], 640.0f);
    EXPECT_FLOAT_EQ(p[1], 360.0f);
    stretched->getAbsolutePosition(p);
    EXPECT_FLOAT_EQ(p[0], 640.0f);
    EXPECT_FLOAT_EQ(p[1], 512.0f);
    centred->getAbsolutePosition(p);
    // Centring moves the widget back by half its scaled size: 300 by 150 becomes 200 by 100, hence
    // 100 and 50.
    EXPECT_FLOAT_EQ(p[0], 640.0f - 100.0f);
    EXPECT_FLOAT_EQ(p[1], 360.0f - 50.0f);
    child->getAbsolutePosition(p);
    // The child's offset is scaled by the same factor, (30, 60) to (20, 40), and added to the
    // parent's scaled position.
    EXPECT_FLOAT_EQ(p[0], 640.0f + 20.0f);
    EXPECT_FLOAT_EQ(p[1], 360.0f + 40.0f);

    // Quads count y from the bottom of the window; sizes use the uniform factor.
    renderer.quads.clear();
    manager->Render();
    ASSERT_EQ(renderer.quads.size(), 4u);
    const auto& q = renderer.quads[0];
    EXPECT_FLOAT_EQ(q.rect.x, 640.0f);
    EXPECT_FLOAT_EQ(q.rect.width, 200.0f);
    EXPECT_FLOAT_EQ(q.rect.height, 100.0f);
    // The flip also takes off the height, since the quad's y is its lower edge: 1024 - 360 - 100 =
    // 564.
    EXPECT_FLOAT_EQ(q.rect.y, 1024.0f - 360.0f - 100.0f);
    EXPECT_FLOAT_EQ(renderer.quads[1].rect.y, 1024.0f - 400.0f - 20.0f / 3.0f) << "children draw after their parent";
    // These terms map x from 0..1280 to -1..1: pixel 640 gives 640 * 2/1280 - 1 = 0.
    EXPECT_FLOAT_EQ(manager->projection[0], 2.0f / 1280.0f);
    EXPECT_FLOAT_EQ(manager->projection[5], 2.0f / 1024.0f);
    EXPECT_FLOAT_EQ(manager->projection[12], -1.0f);
}

TEST_F(UITest, HiddenSubtreesAreNeitherDrawnNorVisited) {
    UISprite* parent = sprite(0, 0, 100, 100);
    UISprite* child = sprite(500, 500, 50, 50);  // outside the parent: still drawn
    parent->addChild(child);
    manager->addUIObject(parent);
    manager->Render();
    EXPECT_EQ(renderer.quads.size(), 2u);
    parent->hide();
    renderer.quads.clear();
    manager->Render();
    EXPECT_TRUE(renderer.quads.empty());
}

TEST_F(UITest, LabelsDrawAShadowAtAFlooredScaledSize) {
    auto* label = new UIStaticText();
    label->Initialize(100, 50, 0, 0);
    label->setFont(L"FreeSans", 7);
    label->setText(L"50%% of %d");
    // The doubled percent sign is shown as one and %d is left alone, so nine characters are
    // measured: 0.5 * 7 * 9 = 31.5.
    EXPECT_FLOAT_EQ(label->controller.size[0], 0.5f * 7 * 9) << "measured as shown, at the unscaled size";
    label->controller.opacity = 0.8f;
    manager->addUIObject(label);

    struct Case {
        float w, h;
        int size;
    };
    // At half scale 7 points would be 3.5 and at one fifth 1.4, so both are raised to 6; at double
    // scale the size is 14.
    for (const Case& c : {Case{960, 540, 6}, Case{384, 216, 6}, Case{3840, 2160, 14}}) {
        manager->setScale(c.w, c.h);
        renderer.texts.clear();
        manager->Render();
        ASSERT_EQ(renderer.texts.size(), 2u);
        EXPECT_EQ(renderer.texts[0].pointSize, c.size);
        const float s = manager->uiScale;
        // The shadow is recorded first so that the text covers it. Its one-pixel offset is not
        // scaled: at half scale it lands on (49, 26). Its opacity follows the label's, 0.75 * 0.8
        // = 0.6.
        EXPECT_FLOAT_EQ(renderer.texts[0].x, 100 * s - 1);
        EXPECT_FLOAT_EQ(renderer.texts[0].y, 50 * s + 1);
        EXPECT_FLOAT_EQ(renderer.texts[0].opacity, 0.75f * 0.8f);
        EXPECT_FLOAT_EQ(renderer.texts[0].color[0], 0.0f);
        EXPECT_FLOAT_EQ(renderer.texts[1].opacity, 0.8f);
        EXPECT_EQ(renderer.texts[1].text, L"50% of %d");
    }
}

TEST_F(UITest, AlphaBoxesFillTheWindowWithTheirOpacityFactor) {
    auto* box = new UIAlphaBox();
    box->Initialize(10, 10, 100, 100);
    box->fillWindow = true;
    box->opacityFactor = 0.55f;
    box->color[1] = 1.0f;
    manager->addUIObject(box);
    manager->setScale(800, 600);
    manager->Render();
    ASSERT_EQ(renderer.quads.size(), 1u);
    // The box's own 100 by 100 size is ignored while fillWindow is set.
    EXPECT_FLOAT_EQ(renderer.quads[0].rect.width, 800.0f);
    EXPECT_FLOAT_EQ(renderer.quads[0].rect.height, 600.0f);
    EXPECT_FLOAT_EQ(renderer.quads[0].color[1], 1.0f);
    EXPECT_FLOAT_EQ(renderer.quads[0].color[3], 0.55f);
}

TEST_F(UITest, SpritesHoldOneTextureReferenceEach) {
    UISprite* a = sprite(0, 0, 10, 10, "ui/x.tga");
    EXPECT_FALSE(a->setTexture(""));
    EXPECT_FALSE(a->setTexture("ui/missing.tga"));
    // The first failure gives the reference back and the second must not do so again, or the count
    // would be -1.
    EXPECT_EQ(renderer.references["ui/x.tga"], 0) << "a failed load drops the old texture";
    EXPECT_TRUE(a->setTexture("ui/x.tga"));
    // A copy takes a reference of its own, so deleting the original still leaves the texture held
    // for the copy.
    UISprite copy(*a);
    EXPECT_EQ(renderer.references["ui/x.tga"], 2);
    delete a;
    EXPECT_EQ(renderer.references["ui/x.tga"], 1);
}

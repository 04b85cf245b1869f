#include "session/PlayingWorldFixture.h"
#include "gameplay/PhysicsWorld.h"
#include "gameplay/PlaceableMaterial.h"
#include "gameplay/Player.h"
#include "network/common/CellKey.h"
#include "network/server/VessanCore.h"
#include "scripting/ScriptingEngine.h"
#include "support/RawKey.h"
#include "ui/UIHotBar.h"
#include "core/InputSystem.h"
#include "app/states/PlayingHud.h"
#include "app/states/PostProcessingPanel.h"
#include "ui/UIHandSlot.h"
#include "ui/UISlider.h"
#include "ui/UISliderBar.h"
#include "world/saves/WorldManager.h"
#include "world/terrain/Cell.h"
#include "world/terrain/Terrain.h"
#include "world/terrain/VoxelChunk.h"
#include <cmath>

using namespace Pallidor;

namespace {

// The world's threads run on real time: on a loaded two-core machine cells,
// the host's records and a body's fall take far longer than here.
constexpr double kWorldSeconds = 120.0;

int floorOf(double v) {
    return int(std::floor(v));
}

// The material of a voxel at a world voxel position: -1 where no cell is.
int materialAt(Terrain& terrain, const glm::ivec3& at) {
    const glm::ivec3 cell(floorOf(at.x / 32.0), floorOf(at.y / 32.0), floorOf(at.z / 32.0));
    Cell* c = terrain.findCell(makeCellKey(cell.x, cell.y, cell.z));
    if (!c)
        return -1;
    const glm::ivec3 local = at - cell * 32;
    return c->voxelAt(local.x, local.y, local.z).material;
}

// The material the host recorded for a voxel: -1 when it recorded no edit.
int recordedAt(WorldManager& world, const glm::ivec3& at) {
    const glm::ivec3 cell(floorOf(at.x / 32.0), floorOf(at.y / 32.0), floorOf(at.z / 32.0));
    Common::BlockChangeSet blocks;
    Common::AddedObjectSet objects;
    if (!world.getCellChanges(makeCellKey(cell.x, cell.y, cell.z), blocks, objects))
        return -1;
    const glm::ivec3 local = at - cell * 32;
    Common::BlockChange probe;
    probe.x = uint8_t(local.x);
    probe.y = uint8_t(local.y);
    probe.z = uint8_t(local.z);
    const auto it = blocks.find(probe);
    return it == blocks.end() ? -1 : it->material;
}

}  // namespace

// The playing state with the shipped block scripts on generated ground,
// fed input as the window hands it over.
class PlayingInput : public PlayingWorldFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(scripts.start()) << "the shipped block scripts";
        globals->scriptingEngine = &scripts;
    }
    ~PlayingInput() override {
        state.reset();
        globals->scriptingEngine = nullptr;
    }
    void button(uint16_t flags) {
        RawInputRecord raw;
        raw.type = RIM_TYPEMOUSE;
        raw.buttonFlags = flags;
        state->handleMessage(nullptr, WM_INPUT, 0, reinterpret_cast<LPARAM>(&raw));
    }

    // Frames until the player's body stands still on the ground.
    // Still for 30 frames; `heightOnly`: at a height that stays, as a body
    // landed on generated ground may go on sliding down its slope.
    bool runUntilLanded(bool heightOnly = false) {
        Player* body = state->getPlayer();
        glm::dvec3 last(0.0);
        int still = 0;
        return body && runUntil(
                           [&] {
                               const glm::dvec3 at = body->getPosition(true);
                               const double moved = heightOnly ? std::abs(at.y - last.y) : glm::distance(at, last);
                               still = moved < 1e-4 ? still + 1 : 0;
                               last = at;
                               return still >= 30;
                           },
                           kWorldSeconds);
    }

    struct Ground {
        int top = 0;         // the top solid voxels' y
        int solid = 0;       // their material
        double surface = 0;  // where the ground's surface runs
    };
    // The ground 6 voxels each way around the player made flat just under
    // its feet, with room for the body above.
    Ground flattenAroundPlayer() {
        Terrain& terrain = *state->getSession()->getTerrain();
        const glm::dvec3 centre = state->getPlayer()->getPosition(true);
        glm::dvec3 feet = centre;
        state->getPlayer()->toFootPosition(feet);
        Ground g;
        g.top = floorOf(feet.y) - 1;
        g.surface = g.top + 212.0 / 255.0;
        constexpr int kHalf = 6, kSide = 2 * kHalf + 1, kBelow = 2, kAbove = 6;
        const glm::ivec3 corner(floorOf(centre.x) - kHalf, g.top - kBelow, floorOf(centre.z) - kHalf);
        g.solid = std::max(1, materialAt(terrain, {corner.x + kHalf, g.top - 1, corner.z + kHalf}));
        const glm::ivec3 cell(floorOf(corner.x / 32.0), floorOf(corner.y / 32.0), floorOf(corner.z / 32.0));
        const glm::ivec3 origin = corner - cell * 32;
        const double size[3] = {kSide, kBelow + 1 + kAbove, kSide},
                     at[3] = {double(origin.x), double(origin.y), double(origin.z)},
                     base[3] = {double(cell.x), double(cell.y), double(cell.z)};
        VoxelChunk* chunk = terrain.getVoxelChunk(size, at, base);
        EXPECT_NE(chunk, nullptr);
        if (!chunk)
            return g;
        for (int x = 0; x < kSide; ++x)
            for (int y = 0; y < int(size[1]); ++y)
                for (int z = 0; z < kSide; ++z) {
                    VoxelWrapper& v = chunk->getVoxel(x, y, z);
                    v.setMaterial(corner.y + y <= g.top ? g.solid : 0);
                    v.setDeltas(127, corner.y + y == g.top ? 212 : 127, 127);
                    v.setIsModified(true);
                }
        EXPECT_TRUE(terrain.applyFullVoxelChunk(chunk));
        return g;
    }

    // A world of one fixed seed entered, the body landed on the ground
    // made flat around it, and the view at the pitch resting on that ground.
    void standOnFlatGround(const std::wstring& worldName, float pitch) {
        PlayingSession::Settings s = localSession(worldName);
        s.seed = 24680;  // the same ground each run
        enter(s);
        ASSERT_NE(state->getSession(), nullptr);
        ASSERT_TRUE(runUntilEntered()) << "the world was not entered";
        player = state->getPlayer();
        ASSERT_NE(player, nullptr);
        physics = &state->getSession()->getPhysicsWorld();
        terrain = state->getSession()->getTerrain();
        world = &state->getSession()->getServerCore()->getWorld();
        // The body lands first, as a player waits to land; then the ground
        // around it is flat, its surface 0.83 above the top voxels (their
        // vertices high in their cubes, as generated ground has them).
        ASSERT_TRUE(runUntilLanded(true)) << "the body did not come to rest";
        ground = flattenAroundPlayer();
        // The view rests there once the terrain has the flat ground and the
        // body stands on it.
        player->pitch = pitch;
        ASSERT_TRUE(runUntil([this] { return aimsAtGround(); }, kWorldSeconds))
            << "the flat ground is not aimed at: " << physics->hitPoint.y;
        ASSERT_TRUE(runUntilLanded()) << "the body did not come to rest on the flat ground";
        ASSERT_TRUE(aimsAtGround()) << physics->hitPoint.y << " for " << ground.surface;
    }
    bool aimsAtGround() const {
        return physics->hit && !physics->hitObject && std::abs(physics->hitPoint.y - ground.surface) < 0.01;
    }
    // The material's block made and selected in the hot bar; its material.
    int selectInHotBar(const std::wstring& name) {
        IInventoryItem* block = state->getInventoryHost().createItem(name);
        EXPECT_NE(block, nullptr) << "no template " << std::string(name.begin(), name.end());
        if (!block)
            return -1;
        state->getHud().hotBar->addItem(block);
        state->getHud().hotBar->selectItemByName(name);
        state->refreshHotbarItem();
        return dynamic_cast<PlaceableMaterial&>(*block).getMaterialIndex();
    }

    ScriptingEngine scripts;
    Player* player = nullptr;
    PhysicsWorld* physics = nullptr;
    Terrain* terrain = nullptr;
    WorldManager* world = nullptr;
    Ground ground;
};

// The mouse buttons as the window hands them to the playing state, through
// its key bindings and the shipped block scripts, onto generated ground
// whose surface runs high between two voxels (as most of it does): the left
// button digs the solid voxel under the surface, the right one builds on the
// empty one above it, and the host keeps both.
TEST_F(PlayingInput, TheMouseButtonsDigAndBuildWhereTheViewAims) {
    // Down and ahead, clear of the player's own body.
    ASSERT_NO_FATAL_FAILURE(standOnFlatGround(L"Buttons", 0.7f));
    // A block in the hot bar: the terrain tool digs and builds with it.
    const int blockMaterial = selectInHotBar(L"Dirt Block");
    ASSERT_EQ(state->getCurrentControlTool(), 0);
    const int top = ground.top, solid = ground.solid;

    // Left: held over a few frames, one dig (the repeat is a quarter second).
    const glm::ivec3 dug(physics->TruncatedCubePosition());
    EXPECT_EQ(dug.y, top) << "the voxel under the surface";
    ASSERT_EQ(materialAt(*terrain, dug), solid);
    // The captured pointer is read before it is put back in the centre: a
    // quick move leaves it anywhere, here on the hot bar, which must not
    // take the click.
    state->getInputSystem()->cursorClient = POINT{960, 1018};
    button(RI_MOUSE_LEFT_BUTTON_DOWN);
    for (int i = 0; i < 3; ++i)
        frame();
    button(RI_MOUSE_LEFT_BUTTON_UP);
    EXPECT_TRUE(runUntil([&] { return recordedAt(*world, dug) == 0; }, kWorldSeconds))
        << "the host did not record the dig";
    EXPECT_EQ(materialAt(*terrain, dug), 0);

    // Right: a tap within one frame builds the block in front of the aimed
    // surface.
    ASSERT_TRUE(
        runUntil([&] { return physics->hit && !physics->hitObject && physics->placementValid; }, kWorldSeconds));
    const glm::ivec3 built(physics->TruncatedPositionPlacement());
    ASSERT_EQ(materialAt(*terrain, built), 0);
    button(RI_MOUSE_RIGHT_BUTTON_DOWN);
    button(RI_MOUSE_RIGHT_BUTTON_UP);
    EXPECT_TRUE(runUntil([&] { return recordedAt(*world, built) == blockMaterial; }, kWorldSeconds))
        << "the host did not record the block";
}

// "Pick Block" (G) takes the block the cursor shows: a Dirt Block built on
// the natural ground gives Dirt, not the ground under it. With an empty
// hot-bar slot the hand's tool stays the terrain tool: the inventory opened
// and closed, or a pick, does not turn it into Select.
TEST_F(PlayingInput, PickBlockTakesTheAimedMaterialAndTheToolStaysPut) {
    ASSERT_NO_FATAL_FAILURE(standOnFlatGround(L"Pick", 0.7f));
    PlayingHud& hud = state->getHud();
    ASSERT_EQ(hud.hotBar->selectedItem(), nullptr);
    ASSERT_EQ(state->getCurrentControlTool(), 0) << "an empty hand digs";
    state->toggleInventory(true);
    frame();
    state->toggleInventory(true);
    frame();
    EXPECT_EQ(state->getCurrentControlTool(), 0) << "the inventory opened and closed changed the tool";

    // A Dirt Block built ahead, on the natural ground.
    const int dirt = selectInHotBar(L"Dirt Block");
    ASSERT_NE(dirt, ground.solid) << "the ground must be of another material";
    ASSERT_TRUE(runUntil([&] { return physics->hit && !physics->hitObject && physics->placementValid; }, 30.0));
    const glm::ivec3 built(physics->TruncatedPositionPlacement());
    button(RI_MOUSE_RIGHT_BUTTON_DOWN);
    button(RI_MOUSE_RIGHT_BUTTON_UP);
    ASSERT_TRUE(runUntil([&] { return materialAt(*terrain, built) == dirt; }, 30.0)) << "the block was not built";
    ASSERT_TRUE(runUntil([&] { return glm::ivec3(physics->TruncatedCubePosition()) == built; }, 30.0))
        << "the cursor is not on the built block";

    // An empty slot chosen: the pick fills it with what the cursor shows.
    hud.hotBar->selectNext();
    state->refreshHotbarItem();
    ASSERT_EQ(hud.hotBar->selectedItem(), nullptr);
    EXPECT_EQ(state->getCurrentControlTool(), 0);
    sendRawKey(*state, 'G', RI_KEY_MAKE);
    frame();
    sendRawKey(*state, 'G', RI_KEY_BREAK);
    frame();
    ASSERT_NE(hud.hotBar->selectedItem(), nullptr) << "nothing picked";
    EXPECT_EQ(hud.hotBar->selectedItem()->itemName(), L"Dirt Block");
}

// In creative the wheel walks the hot bar slot by slot, over empty slots
// too: an empty slot reached does not stop it there.
TEST_F(PlayingInput, TheWheelWalksTheHotBarOverEmptySlots) {
    ASSERT_NO_FATAL_FAILURE(standOnFlatGround(L"Wheel", 0.7f));
    UIHotBar& bar = *state->getHud().hotBar;
    selectInHotBar(L"Dirt Block");
    const int dirtSlot = bar.selectedSlot;
    auto wheel = [&](int16_t delta) {
        RawInputRecord raw;
        raw.type = RIM_TYPEMOUSE;
        raw.buttonFlags = RI_MOUSE_WHEEL;
        raw.wheelDelta = delta;
        state->handleMessage(nullptr, WM_INPUT, 0, reinterpret_cast<LPARAM>(&raw));
        frame();
        frame();
    };
    for (int step = 1; step <= 2; ++step) {
        wheel(WHEEL_DELTA);
        EXPECT_EQ(bar.selectedSlot, (dirtSlot + step) % UIHotBar::kSlots) << "wheel up " << step;
        EXPECT_EQ(bar.selectedItem(), nullptr);
    }
    wheel(-WHEEL_DELTA);
    wheel(-WHEEL_DELTA);
    EXPECT_EQ(bar.selectedSlot, dirtSlot);
    ASSERT_NE(bar.selectedItem(), nullptr);
    EXPECT_EQ(bar.selectedItem()->itemName(), L"Dirt Block");
}

// The right button never builds a block into the player's own body: aimed
// at the ground under its feet nothing is placed, and in survival the block
// stays in the hand; aimed ahead, the same click builds and uses it up.
TEST_F(PlayingInput, NoBlockIsBuiltInsideThePlayer) {
    ASSERT_NO_FATAL_FAILURE(standOnFlatGround(L"Feet", 1.5f));  // straight down, at the feet
    ASSERT_FALSE(physics->placementValid) << "the block would stand in the body";
    const glm::ivec3 feet(physics->TruncatedPositionPlacement());

    // Creative: the hot bar's block is not placed.
    const int dirtMaterial = selectInHotBar(L"Dirt Block");
    auto rightClick = [&] {
        button(RI_MOUSE_RIGHT_BUTTON_DOWN);
        button(RI_MOUSE_RIGHT_BUTTON_UP);
        for (int i = 0; i < 30; ++i)
            frame();
    };
    rightClick();
    EXPECT_EQ(materialAt(*terrain, feet), 0);

    // Survival: the hand's block is refused and stays.
    state->getHud().hotBar->clear();
    state->refreshHotbarItem();
    config.gameMode = 1;
    state->applyGameModeHUD();
    IInventoryItem* held = state->getInventoryHost().createItem(L"Dirt Block");
    ASSERT_NE(held, nullptr);
    state->getHud().handSlot->setItem(held);
    state->refreshEquippedItem();
    ASSERT_TRUE(runUntil([&] { return aimsAtGround() && !physics->placementValid; }, kWorldSeconds));
    rightClick();
    EXPECT_EQ(materialAt(*terrain, feet), 0);
    EXPECT_NE(recordedAt(*world, feet), dirtMaterial) << "the host has no block there";
    EXPECT_EQ(state->getHud().handSlot->item(), held) << "refused: the block stays in the hand";

    // Ahead of the feet the same click builds, and the block is used up.
    player->pitch = 0.9f;
    ASSERT_TRUE(runUntil([&] { return aimsAtGround() && physics->placementValid; }, kWorldSeconds));
    const glm::ivec3 ahead(physics->TruncatedPositionPlacement());
    rightClick();
    EXPECT_TRUE(runUntil([&] { return recordedAt(*world, ahead) == dirtMaterial; }, kWorldSeconds));
    EXPECT_EQ(state->getHud().handSlot->item(), nullptr) << "placed: the block is used up";
    config.gameMode = 0;
}

// The tuning panel (F8) over the world: its key works from the first tap,
// even as the HUD's widgets let go of a pointer that strayed onto them; a
// click on the panel, off its sliders, stays with the panel; one beside it
// reaches the world; and once the panel hides, a slider the pointer was on
// keeps no hold on the left button.
TEST_F(PlayingInput, ClicksOnTheTuningPanelStayOffTheWorld) {
    ASSERT_NO_FATAL_FAILURE(standOnFlatGround(L"Panel", 0.7f));
    InputSystem& input = *state->getInputSystem();
    PostProcessingPanel& panel = state->getHud().postProcessing;
    const glm::ivec3 dug(physics->TruncatedCubePosition());
    ASSERT_EQ(materialAt(*terrain, dug), ground.solid);

    auto key = [&](int vkey) {
        for (uint16_t flags : {uint16_t(RI_KEY_MAKE), uint16_t(RI_KEY_BREAK)}) {
            sendRawKey(*state, vkey, flags);
        }
        frame();
    };
    auto click = [&] {
        button(RI_MOUSE_LEFT_BUTTON_DOWN);
        frame();
        button(RI_MOUSE_LEFT_BUTTON_UP);
        for (int i = 0; i < 30; ++i)
            frame();
    };
    constexpr int kF8 = 119;

    // The captured pointer strays over the hot bar for a frame and is put
    // back in the centre just as F8 is tapped.
    input.cursorClient = POINT{960, 1018};
    frame();
    input.cursorClient = POINT{960, 540};
    key(kF8);
    ASSERT_TRUE(panel.isShown()) << "the first tap shows the panel";
    EXPECT_FALSE(input.mouseCaptured) << "the mouse is free for the sliders";

    // On the panel, under its rows and off every slider: the panel's.
    input.cursorClient = POINT{40, 590};
    frame();
    ASSERT_EQ(input.overrideCallbacks, nullptr) << "no slider under the pointer";
    click();
    EXPECT_EQ(materialAt(*terrain, dug), ground.solid) << "a click on the panel dug the world";

    // Beside the panel the world is under the pointer.
    input.cursorClient = POINT{1500, 300};
    click();
    EXPECT_TRUE(runUntil([&] { return materialAt(*terrain, dug) == 0; }, kWorldSeconds))
        << "the click beside the panel";

    // Hidden with the pointer on a slider: the next click is the world's.
    player->yaw += 1.0f;  // off the hole
    ASSERT_TRUE(runUntil([this] { return aimsAtGround(); }, kWorldSeconds));
    const glm::ivec3 next(physics->TruncatedCubePosition());
    ASSERT_NE(materialAt(*terrain, next), 0);
    float at[2], size[2];
    panel.sliders[0]->slider->getAbsolutePosition(at);
    panel.sliders[0]->slider->getPixelSize(size);
    input.cursorClient = POINT{int(at[0] + size[0] / 2), int(at[1] + size[1] / 2)};
    frame();
    ASSERT_NE(input.overrideCallbacks, nullptr) << "the slider takes the left button";
    key(kF8);
    ASSERT_FALSE(panel.isShown());
    EXPECT_TRUE(input.mouseCaptured);
    click();
    EXPECT_TRUE(runUntil([&] { return materialAt(*terrain, next) == 0; }, kWorldSeconds))
        << "the slider kept the click";
}

/*
 * Decides which editing tool, block size and material the player's keys reach, and applies those
 * choices to the playing scope. The first functions are plain rules on numbers and the kind of
 * held item; the action rows after them read the scope, call the rules and store the outcome in
 * s.editing or pass it to the seat, the HUD or the placement object. Survival wheels through the
 * backpack, while the block size and next/previous tool keys act only in creative.
 */
#include "app/states/EditingTools.h"
#include "app/states/IPlayingSeat.h"
#include "app/states/PlacementObject.h"
#include "app/states/PlayingActions.h"
#include "app/states/PlayingHud.h"
#include "app/session/PlayingSession.h"
#include "core/DebugOutput.h"
#include "gameplay/MaterialSystem.h"
#include "gameplay/PhysicsWorld.h"
#include "gameplay/Player.h"
#include "ui/IInventoryItem.h"
#include "ui/UIBackpack.h"
#include "ui/UIHotBar.h"
#include <algorithm>

namespace EditingTools {

// With an empty slot only Select and Delete pass, a material adds Terrain, and another item allows
// all six tools.
bool mayChoose(int32_t tool, Held item) {
    if (tool < eToolTerrain || tool >= eToolMax)
        return false;
    const bool placing = tool == eToolMove || tool == eToolRotate || tool == eToolScale;
    if (item == Held::Nothing)
        return !(placing || tool == eToolTerrain);
    if (item == Held::Material)
        return !placing;
    return true;
}

int32_t survivalTool(Held hand) {
    switch (hand) {
        case Held::Nothing:
            return eToolSelect;
        case Held::Material:
            return eToolTerrain;
        case Held::Other:
            return eToolMove;
    }
    return eToolSelect;
}

namespace {
// The step through the refusals: an unreachable tool leaves the tool as it was.
int32_t step(int32_t from, int32_t to, Held item) {
    return mayChoose(to, item) ? to : from;
}
}  // namespace

// Select jumps to Delete unless another item is held, because step would refuse the tools between
// them and the key would stick. A material thus cycles 0, 1, 5, 0, and another item 1, 2, 3, 4, 5,
// 1; with nothing held the key stops at Delete.
int32_t nextTool(int32_t t, Held item) {
    switch (item) {
        case Held::Nothing:
            if (t == eToolSelect || t == eToolInvalid)
                return eToolDelete;
            if (t == eToolDelete)
                return t;
            return step(t, t + 1, item);
        case Held::Material:
            if (t == eToolSelect)
                return eToolDelete;
            if (t == eToolDelete)
                return eToolTerrain;
            return step(t, t + 1, item);
        case Held::Other:
            if (t == eToolDelete)
                return eToolSelect;
            return step(t, t + 1, item);
    }
    return t;
}

// Runs the other way: a material gives 5, 1, 0, 5 and another item 5, 4, 3, 2, 1, 5. With nothing
// held it toggles between Select and Delete.
int32_t previousTool(int32_t t, Held item) {
    switch (item) {
        case Held::Nothing:
            if (t == eToolSelect || t == eToolTerrain)
                return eToolDelete;
            if (t == eToolDelete)
                return eToolSelect;
            return step(t, t - 1, item);
        case Held::Material:
            if (t == eToolDelete)
                return eToolSelect;
            if (t == eToolTerrain)
                return eToolDelete;
            return step(t, t - 1, item);
        case Held::Other:
            if (t == eToolSelect || t == eToolTerrain)
                return eToolDelete;
            return step(t, t - 1, item);
    }
    return t;
}

// Falls in a straight line between the two limits: mass 550 gives 1 - 450 / 900 = 0.5. The clamp
// keeps the factor within 0 to 1 for negative or huge masses.
double throwFactor(double mass) {
    const double m = std::clamp(mass, 0.0, 1000.0);
    return m > 100.0 ? 1.0 - (m - 100.0) / 900.0 : 1.0;
}

int32_t rollDrops(std::mt19937& random, double chance, int32_t minimum, int32_t maximum) {
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    int32_t count = 0;
    for (int32_t j = 0; j < maximum; ++j) {
        // Guaranteed drops take no draw, so they leave the generator's state alone. A minimum
        // above the maximum still gives only the maximum, since the loop ends there.
        if (j < minimum) {
            ++count;
            continue;
        }
        if (uniform(random) <= chance)
            ++count;
    }
    return count;
}

// ---- action rows

template <int Step>
void selectMaterial(PlayingActionScope& s, bool) {
    PlayingHud& hud = s.hud;
    if (!s.creative) {
        // The backpack is touched only once the HUD is built, and a wisp cannot change its
        // equipped item.
        if (hud.isBuilt() && !(s.player && s.player->isWisp))
            Step > 0 ? hud.backpack->equipNext() : hud.backpack->equipPrevious();
    } else if (hud.isBuilt() && !hud.hotBar->isEmpty()) {
        Step > 0 ? hud.hotBar->selectNext() : hud.hotBar->selectPrevious();
        s.seat.refreshHotbarItem();
        // Which slot the wheel reached, for whoever reads the log.
        const IInventoryItem* item = hud.hotBar->selectedItem();
        DebugOutput::getInstance()->printChannelPriority(eDebugChannelGameObjects, ePriorityInfo, L"Selected: %s\n",
                                                         item ? item->itemName().c_str() : L"nothing");
    } else if (s.session) {
        // An empty hot bar: the wheel runs through the materials; material
        // 0 is air, so the cycle runs over 1 .. count - 1.
        const int count = s.session->getMaterials().getMaterialCount();
        // With air alone there is nothing to choose. Of 5 materials, stepping up from 4 gives 5,
        // which wraps to 1, and stepping down from 1 gives 0, which wraps to 4.
        if (count > 1) {
            int m = s.editing.placementMaterial + Step;
            if (m < 1)
                m = count - 1;
            if (m >= count)
                m = 1;
            s.editing.placementMaterial = m;
        }
    }
}
// The template bodies live in this source file, so a step used elsewhere must be instantiated here
// or it will not link.
template void selectMaterial<1>(PlayingActionScope&, bool);
template void selectMaterial<-1>(PlayingActionScope&, bool);

// Step 1 is "Select Next Block Size": it also shrinks a held object.
template <int Step>
void selectBlockSize(PlayingActionScope& s, bool) {
    if (!s.creative)
        return;
    if (s.player && s.player->heldObject) {
        // A held object takes the key before the block size does.
        s.placement.stepScale(s.player->heldObject, -Step);
        return;
    }
    Choice& c = s.editing;
    c.blockSizeIndex = Step > 0 ? nextBlockSizeIndex(c.blockSizeIndex) : previousBlockSizeIndex(c.blockSizeIndex);
    // Blocks stay cubes: all three sides follow the index. Step 1 from index 0 wraps to 2, so size
    // 1 becomes 4.
    c.blockSize[0] = c.blockSize[1] = c.blockSize[2] = kBlockSizes[c.blockSizeIndex];
}
template void selectBlockSize<1>(PlayingActionScope&, bool);
template void selectBlockSize<-1>(PlayingActionScope&, bool);

template <int Step>
void selectControlTool(PlayingActionScope& s, bool) {
    if (!s.creative)
        return;
    const Held held = s.seat.heldKind();
    // A reference, so the new tool is already stored in the scope's choice when showTool runs.
    int32_t& tool = s.editing.controlTool;
    tool = Step > 0 ? nextTool(tool, held) : previousTool(tool, held);
    s.seat.showTool();
}
template void selectControlTool<1>(PlayingActionScope&, bool);
template void selectControlTool<-1>(PlayingActionScope&, bool);

template <int32_t Tool>
void useTool(PlayingActionScope& s, bool) {
    s.seat.setControlTool(Tool);
}
template void useTool<eToolTerrain>(PlayingActionScope&, bool);
template void useTool<eToolSelect>(PlayingActionScope&, bool);
template void useTool<eToolMove>(PlayingActionScope&, bool);
template void useTool<eToolRotate>(PlayingActionScope&, bool);
template void useTool<eToolScale>(PlayingActionScope&, bool);
template void useTool<eToolDelete>(PlayingActionScope&, bool);

template <int Axis, int Sign>
void rotateObject(PlayingActionScope& s, bool) {
    if (!s.player || !s.session)
        return;
    // Indexed by the template's Axis, so the order must stay yaw, pitch, roll.
    constexpr PlacementObject::Axis kAxes[] = {PlacementObject::Axis::Yaw, PlacementObject::Axis::Pitch,
                                               PlacementObject::Axis::Roll};
    PlacementObject::View view;
    view.viewDirection = s.cameras.active().getViewDirection();
    view.hitNormal = s.session->getPhysicsWorld().hitNormal;
    s.placement.rotate(s.player->heldObject, kAxes[Axis], float(Sign), s.player->objectRotationIncrement, view);
}
template void rotateObject<0, 1>(PlayingActionScope&, bool);
template void rotateObject<0, -1>(PlayingActionScope&, bool);
template void rotateObject<1, 1>(PlayingActionScope&, bool);
template void rotateObject<1, -1>(PlayingActionScope&, bool);
template void rotateObject<2, 1>(PlayingActionScope&, bool);
template void rotateObject<2, -1>(PlayingActionScope&, bool);

void resetObjectRotation(PlayingActionScope& s, bool) {
    if (s.player)
        s.placement.resetRotation(s.player->heldObject);
}

}  // namespace EditingTools

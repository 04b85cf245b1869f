#pragma once
#include <cstdint>
#include <random>

struct PlayingActionScope;

// The rules of the player's editing tools and block actions that hold
// without the objects themselves: which tool the keys reach, the block
// sizes, how hard a throw goes and how many drops a removed object gives.
namespace EditingTools {

// The script-visible tool numbers.
enum Tool : int32_t {
    eToolInvalid = -1,
    eToolTerrain = 0,
    eToolSelect = 1,
    eToolMove = 2,
    eToolRotate = 3,
    eToolScale = 4,
    eToolDelete = 5,
    eToolMax = 6,
};

// What the hot-bar slot (creative) or the hand (survival) holds.
enum class Held { Nothing, Material, Other };

// Creative: whether the tool may be chosen with that item.
bool mayChoose(int32_t tool, Held item);
// Survival: the tool follows the hand.
int32_t survivalTool(Held hand);
// "Next Control Tool" and "Prev Control Tool" in creative mode: the tool
// they give from `tool` (the same one when nothing changes).
int32_t nextTool(int32_t tool, Held item);
int32_t previousTool(int32_t tool, Held item);

// The three block sizes (1, 2, 4 voxels a side) by index.
constexpr int32_t kBlockSizes[3] = {1, 2, 4};
// "Select Next Block Size" goes down the list, "Prev" up, both wrapping.
inline int32_t nextBlockSizeIndex(int32_t index) {
    return index - 1 < 0 ? 2 : index - 1;
}
inline int32_t previousBlockSizeIndex(int32_t index) {
    return index + 1 > 2 ? 0 : index + 1;
}

// The share of the throw speed an object of that mass keeps: all of it up to
// 100, nothing at 1000.
double throwFactor(double mass);

// How many objects one drop entry gives: the first `minimum` always, each
// further one up to `maximum` when a uniform draw in [0, 1) is at most the
// chance.
int32_t rollDrops(std::mt19937& random, double chance, int32_t minimum, int32_t maximum);

// Survival placement: the hand item is used up only when the block went in.
inline bool consumesHandItem(bool survival, bool placed) {
    return survival && placed;
}

// The creative player's choices the tool keys change.
struct Choice {
    int32_t controlTool = eToolTerrain;
    int32_t blockSizeIndex = 0;
    int32_t blockSize[3] = {1, 1, 1};
    // What "Secondary Action" places until the hot bar chooses a material.
    int32_t placementMaterial = 2;
};

// The action rows of the tools: the material, block size and tool keys and
// the placement object's rotation (Axis 0 yaw, 1 pitch, 2 roll).
template <int Step>
void selectMaterial(PlayingActionScope& scope, bool pressed);
template <int Step>
void selectBlockSize(PlayingActionScope& scope, bool pressed);
template <int Step>
void selectControlTool(PlayingActionScope& scope, bool pressed);
template <int32_t Tool>
void useTool(PlayingActionScope& scope, bool pressed);
template <int Axis, int Sign>
void rotateObject(PlayingActionScope& scope, bool pressed);
void resetObjectRotation(PlayingActionScope& scope, bool pressed);

}  // namespace EditingTools

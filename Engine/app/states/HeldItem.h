#pragma once
#include "app/states/EditingTools.h"

class IPlayingSeat;
class PlacementObject;
class PlayingHud;
class Player;

// What the player holds follows the hand slot (survival) or the hot bar's
// slot (creative): the body's held and equipped item, the tool it allows,
// the count shown beside the slot, and the inventory window it is chosen
// from. Main thread only.
class HeldItem {
public:
    HeldItem(PlayingHud& hud, EditingTools::Choice& editing, PlacementObject& placement, IPlayingSeat& seat)
        : hud(hud), editing(editing), placement(placement), seat(seat) {}

    // Survival: the hand slot's item is held; without a player or a HUD
    // nothing changes.
    void fromHand(Player* player, bool survival);
    // Creative: the hot bar's selected item is held.
    void fromHotbar(Player* player);
    // The survival secondary action: the hand's material placed where the
    // view aims; one of it is used up only when the block was placed.
    bool placeFromHand(Player* player, bool survival);
    // Survival: the hand's item goes into the backpack; false when the
    // backpack is full (nothing moves).
    bool putAway(Player* player);
    // The inventory window opens or closes (the backpack in survival, the
    // creative inventory else); closed, the crosshair is back and the hot
    // bar's slot is held again.
    void showInventory(bool open, Player* player, bool survival);

private:
    PlayingHud& hud;
    EditingTools::Choice& editing;
    PlacementObject& placement;
    IPlayingSeat& seat;
};

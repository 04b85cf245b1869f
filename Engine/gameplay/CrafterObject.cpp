/*
 * Reads a crafting station's recipe and fuel lists, its numbers and its switches, and finds the
 * point where crafting happens. What is read here goes into the station's own fields, and the
 * placeable base parses the same block and keys for the rest.
 */
#include "gameplay/CrafterObject.h"
#include "core/DataBlock.h"
#include "core/KeyTable.h"
#include <cmath>

void CrafterObject::parseBlock(DataBlock& block) {
    const std::pair<const wchar_t*, std::vector<std::wstring>*> lists[] = {
        {L"Recipes", &recipes},
        {L"InheritRecipes", &inheritRecipes},
        {L"FuelSources", &fuelSources},
        {L"InheritFuelSources", &inheritFuelSources},
    };
    for (const auto& entry : lists) {
        if (DataBlock* child = block.findChild(entry.first)) {
            std::vector<std::wstring>* list = entry.second;
            // The list pointer is captured by value because it changes with each pass. Lines are
            // appended, so names already in the list stay.
            child->lineCallback = [list](const std::wstring& line) { list->push_back(line); };
            child->process();
        }
    }
    PlaceableObject::parseBlock(block);
}

void CrafterObject::parseNumber(const std::wstring& key, double value) {
    PlaceableObject::parseNumber(key, value);
    static const KeyRow<CrafterObject, float> crafting[] = {
        {L"craftSpeedModifier", &CrafterObject::craftSpeedModifier},
        {L"craftRadius", &CrafterObject::craftRadius},
    };
    static const KeyRow<CrafterObject, bool> needs[] = {
        {L"requiresFuel", &CrafterObject::requiresFuel},
        {L"requiresPower", &CrafterObject::requiresPower},
    };
    if (!assignByKey(*this, crafting, key, value))
        assignByKey(*this, needs, key, std::trunc(value) != 0.0);
}

glm::dvec3 CrafterObject::getCraftPoint() {
    // The object's position is the starting value and stays in force when the attachment lookup
    // leaves point alone. The rotation is required by the call but not used.
    glm::dvec3 point = getPosition(true);
    glm::quat r;
    getAttachmentTransform(L"craft_atch", point, r);
    return point;
}

/*
 * Converts texture type numbers to names and back; the array's order must match the enum values 0
 * to 3.
 */
#include "render/TextureType.h"

namespace {
const wchar_t* const kNames[] = {L"Diffuse", L"Specular", L"Glow", L"Normal"};
}

std::wstring textureTypeToString(int type) {
    return type >= 0 && type < 4 ? kNames[type] : L"Invalid";
}

int textureTypeFromString(const std::wstring& name) {
    for (int i = 0; i < 4; ++i)
        if (name == kNames[i])
            return i;
    return -1;
}

/*
 * Numbers the texture types; the values index the name table, so renumbering them means reordering
 * it too.
 */
#pragma once
#include <string>

enum TextureType {
    eTextureTypeInvalid = -1,
    eTextureTypeDiffuse = 0,
    eTextureTypeSpecular = 1,
    eTextureTypeGlow = 2,
    eTextureTypeNormal = 3,
};

std::wstring textureTypeToString(int type);
// Exact, case-sensitive names; -1 for anything else.
int textureTypeFromString(const std::wstring& name);

/*
 * Keeps a mesh's clips by name and its texture paths in four lists by kind, from which the texture
 * arrays are created. The paths have to be added before createTextureArrays, since the numbers
 * addTexture returns are slices of those arrays.
 */
#include "models/DynamicMesh.h"
#include "core/DebugOutput.h"
#include "render/TextureLoader.h"
#include <algorithm>
#include <filesystem>

DynamicMesh::~DynamicMesh() = default;

Animation* DynamicMesh::getAnimation(const std::wstring& name) const {
    auto it = clips.find(name);
    if (it != clips.end())
        return it->second;
    DebugOutput::getInstance()->printChannelPriority(eDebugChannelGameObjects, ePriorityWarning,
                                                     L"Animation %s requested, but not found!\n", name.c_str());
    return nullptr;
}

void DynamicMesh::addAnimation(const std::wstring& name, Animation* clip) {
    clips[name] = clip;
}

int DynamicMesh::addTexture(const std::wstring& path, int kind) {
    if (kind < 0 || kind > 3)
        return -1;
    std::vector<std::wstring>& list = paths[size_t(kind)];
    // A path already listed gives its existing position, so textures are shared.
    auto it = std::find(list.begin(), list.end(), path);
    int index = int(it - list.begin());
    if (it == list.end())
        list.push_back(path);
    // The first glow path gives 1, because slice 0 is the null texture.
    return kind == 2 ? index + 1 : index;
}

void DynamicMesh::createTextureArrays() {
    // Formats: diffuse BC1 sRGB, specular BC1, glow BC1 over a null slice, normal RGBA8.
    const int formats[4] = {72, 71, 71, 28};
    for (int kind = 0; kind < 4; ++kind) {
        arrays[size_t(kind)] = std::make_unique<TextureArray>();
        const auto& list = paths[size_t(kind)];
        // The check is true for an empty list, which lets kind 2 make an array of its null slice
        // alone. One missing path leaves that kind's array object uncreated.
        bool allExist = std::all_of(list.begin(), list.end(), [](const std::wstring& p) {
            std::error_code ec;
            return std::filesystem::exists(std::filesystem::path(p), ec);
        });
        if (allExist && (!list.empty() || kind == 2))
            arrays[size_t(kind)]->create(list, gpu::GpuFormat(formats[kind]),
                                         kind == 2 ? eNullTextureGlow : eNullTextureNone);
    }
}

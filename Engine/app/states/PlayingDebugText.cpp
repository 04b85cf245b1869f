#include "app/states/PlayingDebugText.h"

#include "core/WideFormat.h"

namespace {
// Every line fits the overlay's buffer of 256 wide characters.
constexpr size_t kLineChars = 256;
}  // namespace

glm::ivec3 PlayingDebugText::cellOf(const glm::dvec3& p) {
    return {int(p.x * (1.0 / 32.0)), int(p.y * (1.0 / 32.0)), int(p.z * (1.0 / 32.0))};
}

std::vector<std::wstring> PlayingDebugText::lines(const Snapshot& s) {
    std::vector<std::wstring> out;
    const glm::ivec3 cell = cellOf(s.camera);
    out.push_back(formatWide(kLineChars,
                             L"Camera: (%.2fx, %.2fy, %.2fz, %.3f Phi, %.3f Theta)   CameraCell: (%d, %d, %d)   "
                             L"SoundAmbient: %ls  WorldSeed: %u  FPS: %.1f  NetIn: %d",
                             s.camera.x, s.camera.y, s.camera.z, double(s.pitch), double(s.yaw), cell.x, cell.y, cell.z,
                             s.ambient.c_str(), s.seed, double(s.fps), s.netIn));
    const wchar_t* note = s.outOfRange ? L"Survival Out of Range" : L"";
    out.push_back(formatWide(kLineChars,
                             L"HitLoc: (%.2fx, %.2fy, %.2fz)    HitCell: (%d, %d, %d)    HitBlock: (%d, %d, %d)     "
                             L"HitNormal: (%.2fx, %.2fy, %.2fz)   AO: %d  WO: %d  %ls",
                             s.hitPosition.x, s.hitPosition.y, s.hitPosition.z, s.hitCell.x, s.hitCell.y, s.hitCell.z,
                             s.hitBlock.x, s.hitBlock.y, s.hitBlock.z, double(s.hitNormal.x), double(s.hitNormal.y),
                             double(s.hitNormal.z), s.placedObjects, s.unplacedObjects, note));
    std::wstring biome;
    if (s.biomes.size() >= 2)
        biome = formatWide(kLineChars, L"Biome: %d%% %ls / %ls, %d%% %ls / %ls", s.biomes[0].percent,
                           s.biomes[0].name.c_str(), s.biomes[0].detail.c_str(), s.biomes[1].percent,
                           s.biomes[1].name.c_str(), s.biomes[1].detail.c_str());
    else if (s.biomes.size() == 1)
        biome = formatWide(kLineChars, L"Biome: 100%% %ls / %ls", s.biomes[0].name.c_str(), s.biomes[0].detail.c_str());
    out.push_back(formatWide(kLineChars,
                             L"%ls     SceneSize: %d, ReqSize: %d, CompSize: %d     CellCount: %d     PolyCount: %d",
                             biome.c_str(), s.sceneSize, s.requested, s.completed, s.drawnCells, s.drawnTriangles));
    out.push_back(formatWide(kLineChars,
                             L"MorphModelCount: %d, InstanceVertsCount: %d, SubmeshMorphsLastFrame: %d, "
                             L"MorphedVertsLastFrame: %d",
                             s.morphModels, s.instanceVertices, s.submeshMorphs, s.morphedVertices));
    if (s.aimedAtObject)
        out.push_back(formatWide(kLineChars, L"HitObj: %ls  HitObjLoc: (%g, %g, %g)", s.aimedName.c_str(),
                                 s.aimedPosition.x, s.aimedPosition.y, s.aimedPosition.z));
    return out;
}

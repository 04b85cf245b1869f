/*
 * Prepares one base submesh and its blend shapes for deformation. The entry is checked against the
 * raw mesh, its targets are flattened into one array, and that array is uploaded if there is a
 * device. On failure the fault text names the reason, and fields already set keep their new
 * values.
 */
#include "models/SubmeshMorph.h"
#include "models/MorphTargets.h"
#include "models/RawAnimatedMeshData.h"
#include "render/D3DGlobals.h"

bool SubmeshMorph::build(const RawAnimatedMeshData& raw, const RawMorphData& entry, int32_t vertexStart,
                         int32_t indexStart, std::string& fault) {
    if (entry.meshIndex < 0 || size_t(entry.meshIndex) >= raw.submeshes.size()) {
        fault = "its base mesh is missing";
        return false;
    }
    const Submesh& base = raw.submeshes[size_t(entry.meshIndex)];
    name = base.name;
    targetCount = entry.targetCount;
    vertexCount = raw.submeshVertexCount(size_t(entry.meshIndex));
    indexCount = base.indexCount;
    vertexOffset = vertexStart;
    indexOffset = indexStart;
    // Every target must cover the base's vertices exactly: the importer gives
    // a target without geometry (or of another count) the base itself.
    if (targetCount < 0 || vertexCount <= 0 ||
        entry.targetGeometry.size() < size_t(targetCount) * size_t(vertexCount)) {
        fault = "its targets do not match the base mesh's vertex count";
        return false;
    }
    targetData = MorphTargets::build(raw, entry);
    // One block of base vertices comes before the targets: 100 vertices and 3 targets need 400
    // entries.
    if (targetData.size() != size_t(vertexCount) * size_t(targetCount + 1)) {
        fault = "its target buffer could not be built";
        return false;
    }
    shapes = entry;
    // The geometry is dropped from the copy because targetData already holds it in buffer form.
    shapes.targetGeometry = {};
    if (D3DGlobals::getInstance()->device)
        targets.create(uint32_t(targetData.size()), targetData.data(), gpu::Usage::Immutable);
    return true;
}

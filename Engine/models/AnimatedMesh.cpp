/*
 * Reads an animated model through an importer into vertex and index buffers, submeshes and a
 * skeleton. loadFromFile lets MeshLoadRoute supply the importer and hands the work to
 * loadWithImporter, which reports success as a bool. Raw data is checked for consistency before it
 * reaches a member.
 */
#include "models/AnimatedMesh.h"
#include "core/DebugOutput.h"
#include "models/MeshImporter.h"
#include "models/MeshLoadRoute.h"
#include "models/RawAnimatedMeshData.h"

bool AnimatedMesh::shouldReload(bool& compareTime) {
    compareTime = false;
    return false;
}

int AnimatedMesh::loadFromFile(const std::string& path, bool& loadedFlag, int64_t& fileTime) {
    int result = MeshLoadRoute::load(
        path, [this](const std::string& file, MeshImporter& importer) { return loadWithImporter(file, importer); });
    // A failed load drops the GPU buffers, so none from an earlier load remain; submeshes,
    // skeleton and CPU vertices are not cleared.
    if (result != 0)
        unload();
    loadedFlag = result == 0;
    return result;
}

bool AnimatedMesh::loadWithImporter(const std::string& path, MeshImporter& importer) {
    if (!importer.open(path)) {
        DebugOutput::getInstance()->printChannelPriorityA(eDebugChannelContent, ePriorityError,
                                                          "Unable to open fbx Animated model at %s!", path.c_str());
        return false;
    }
    RawAnimatedMeshData raw;
    if (!importer.loadAnimatedMesh(raw))
        return false;
    // Both refusals come before the first member is written, so a bad file cannot leave a
    // half-filled mesh.
    std::string fault = raw.checkConsistency();
    if (!fault.empty()) {
        DebugOutput::getInstance()->printChannelPriorityA(
            eDebugChannelContent, ePriorityError, "Animated model %s refused: %s\n", path.c_str(), fault.c_str());
        return false;
    }
    vertexBuffer.create(raw.vertices.data(), uint32_t(raw.vertices.size()), false);
    if (!raw.indices.empty())
        indexBuffer.create(raw.indices.data(), uint32_t(raw.indices.size()), gpu::eFormatR16Uint);
    submeshes = raw.submeshes;
    skeleton = raw.skeleton;
    // Moved last, because the vertex buffer above is created from raw.vertices.
    vertices = std::move(raw.vertices);
    return true;
}

void AnimatedMesh::unload() {
    vertexBuffer = VertexBuffer<AnimatedMeshVertex>();
    indexBuffer = IndexBuffer();
}

int AnimatedMesh::findSubmesh(const std::wstring& name) const {
    for (size_t i = 0; i < submeshes.size(); ++i)
        if (submeshes[i].name == name)
            return int(i);
    return -1;
}

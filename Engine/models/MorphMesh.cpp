/*
 * Turns an imported skinned mesh into what the renderer draws: the parts that blend shapes deform
 * go into one pair of GPU buffers, the plain submeshes into another. A load runs from the importer
 * through raw mesh data, cleaning, tangents and a consistency check into build, which packs both
 * pairs, and ends with the animation clips. When a step fails, loadFromFile empties the mesh again
 * and returns 1. Submesh numbers run across both groups, plain ones first, and the draw code
 * relies on that numbering.
 */
#include "models/MorphMesh.h"
#include "core/DebugOutput.h"
#include "models/Animation.h"
#include "models/FBXImporter.h"
#include "models/RawAnimatedMeshData.h"
#include "models/RawMorphData.h"

namespace {
void refuse(const std::string& path, const std::string& why) {
    DebugOutput::getInstance()->printChannelPriorityA(eDebugChannelContent, ePriorityError,
                                                      "Morph model %s refused: %s\n", path.c_str(), why.c_str());
}
}  // namespace

MorphMesh::MorphMesh() = default;
MorphMesh::~MorphMesh() = default;

int MorphMesh::loadFromFile(const std::string& path, bool& loadedFlag, int64_t& fileTime) {
    FBXImporter importer;
    bool ok = importer.open(path) && loadWithImporter(importer, path);
    // loadWithImporter can stop after build has filled the parts and buffers, for example when
    // reading the animations fails, so the half-loaded mesh is emptied here. A direct caller of
    // loadWithImporter has no such cleanup.
    if (!ok)
        clear();
    loadedFlag = ok;
    return ok ? 0 : 1;
}

bool MorphMesh::loadWithImporter(FBXImporter& importer, const std::string& path) {
    clear();
    if (!importer.hasScene() || !importer.buildSkeleton())
        return false;
    RawAnimatedMeshData raw;
    raw.skeleton = *importer.getSkeleton();
    for (int32_t node : importer.getMeshNodes())
        if (!importer.readMesh(node, raw))
            return false;
    // Cleaning comes before the tangents, since a NaN position or texture coordinate would spread
    // to the tangents of the other vertices in its triangles.
    raw.sanitize();
    raw.computeTangents();
    // build copies vertex and index ranges without checking them itself, so a range outside the
    // lists has to be refused before it runs.
    if (std::string fault = raw.checkConsistency(); !fault.empty()) {
        refuse(path, fault);
        return false;
    }
    std::vector<RawMorphData> morphs;
    if (!importer.loadMorphData(raw, morphs))
        return false;
    std::string fault;
    if (!build(raw, morphs, fault)) {
        refuse(path, fault);
        return false;
    }
    std::vector<Animation*> read;
    if (!importer.loadAnimations(read))
        return false;
    for (Animation* clip : read) {
        if (!clip)
            continue;
        // Ownership is taken first and the same clip is then handed on as a raw pointer, so
        // ownClips has to keep it alive as long as the animation is registered.
        ownClips.emplace_back(clip);
        addAnimation(clip->getName(), clip);
    }
    return true;
}

bool MorphMesh::build(const RawAnimatedMeshData& raw, const std::vector<RawMorphData>& morphs, std::string& fault) {
    skeleton = raw.skeleton;
    morphParts.clear();
    plain.clear();
    int32_t vertexSum = 0, indexSum = 0;
    std::vector<IntrinsicVertex> morphVertices;
    std::vector<uint16_t> morphIndices;
    for (const RawMorphData& entry : morphs) {
        // A base without polygons gives no submesh: nothing to deform, and
        // no reason to refuse the rest of the model.
        if (entry.meshIndex < 0) {
            DebugOutput::getInstance()->printChannelPriority(
                eDebugChannelContent, ePriorityWarning, L"Blend shapes of %s have a base without polygons; ignored.\n",
                entry.meshName.c_str());
            continue;
        }
        auto part = std::make_unique<SubmeshMorph>();
        std::string why;
        // The running sums tell the part where its slice of the shared buffers starts. With parts
        // of 100 and 50 vertices the calls get 0 and 100, and the sum ends at 150.
        if (!part->build(raw, entry, vertexSum, indexSum, why)) {
            fault = "blend shapes of " + std::string(entry.meshName.begin(), entry.meshName.end()) + ": " + why;
            morphParts.clear();
            return false;
        }
        const Submesh& base = raw.submeshes[size_t(entry.meshIndex)];
        for (int32_t v = 0; v < part->vertexCount; ++v)
            morphVertices.push_back(IntrinsicVertex::from(raw.vertices[size_t(base.vertexStart + v)]));
        // Indices are copied unchanged: they count from the submesh's own first vertex, and the
        // draw call adds the part's offset.
        morphIndices.insert(morphIndices.end(), raw.indices.begin() + base.indexStart,
                            raw.indices.begin() + base.indexStart + base.indexCount);
        vertexSum += part->vertexCount;
        indexSum += part->indexCount;
        morphParts.push_back(std::move(part));
    }
    if (!morphParts.empty()) {
        morphVertexBuffer.create(morphVertices.data(), uint32_t(morphVertices.size()), false);
        morphIndexBuffer.create(morphIndices.data(), uint32_t(morphIndices.size()), gpu::eFormatR16Uint);
    }
    std::vector<AnimatedMeshVertex> plainVertices;
    std::vector<uint16_t> plainIndices;
    for (int32_t i : raw.plainSubmeshes(morphs)) {
        Submesh record = raw.submeshes[size_t(i)];
        int32_t count = raw.submeshVertexCount(size_t(i));
        plainVertices.insert(plainVertices.end(), raw.vertices.begin() + record.vertexStart,
                             raw.vertices.begin() + record.vertexStart + count);
        plainIndices.insert(plainIndices.end(), raw.indices.begin() + record.indexStart,
                            raw.indices.begin() + record.indexStart + record.indexCount);
        // The raw starts no longer fit after packing, so they are recomputed from the list's new
        // end. With plain submeshes of 30 and 20 vertices, the second gets 50 - 20 = 30.
        record.vertexStart = int32_t(plainVertices.size()) - count;
        record.indexStart = int32_t(plainIndices.size()) - record.indexCount;
        plain.push_back(record);
    }
    if (!plainVertices.empty()) {
        plainVertexBuffer.create(plainVertices.data(), uint32_t(plainVertices.size()), false);
        plainIndexBuffer.create(plainIndices.data(), uint32_t(plainIndices.size()), gpu::eFormatR16Uint);
    }
    return true;
}

void MorphMesh::clear() {
    // This has to precede morphParts.clear(), because unload walks the parts to release their
    // target buffers. Likewise the animations are cleared before ownClips destroys the clips they
    // refer to.
    unload();
    morphParts.clear();
    plain.clear();
    clearAnimations();
    ownClips.clear();
    skeleton = SkeletonData();
}

// Drops the GPU side alone. The part and submesh records stay, so counts and name lookups still
// answer afterwards.
void MorphMesh::unload() {
    morphVertexBuffer = VertexBuffer<IntrinsicVertex>();
    morphIndexBuffer = IndexBuffer();
    plainVertexBuffer = VertexBuffer<AnimatedMeshVertex>();
    plainIndexBuffer = IndexBuffer();
    for (auto& part : morphParts)
        part->targets.release();
}

int MorphMesh::getSubmeshCount(int kind) const {
    if (kind == 0)
        return int(plain.size());
    if (kind == 1)
        return int(morphParts.size());
    return 0;
}

int MorphMesh::getTotalSubmeshCount() const {
    return int(plain.size() + morphParts.size());
}

// Returns the number across both groups: with 3 plain submeshes, the second morph part is 3 + 1 =
// 4. A name found in both groups gives the plain one.
int MorphMesh::findSubmesh(const std::wstring& name) const {
    for (size_t i = 0; i < plain.size(); ++i)
        if (plain[i].name == name)
            return int(i);
    for (size_t i = 0; i < morphParts.size(); ++i)
        if (morphParts[i]->name == name)
            return int(plain.size() + i);
    return -1;
}

int32_t MorphMesh::morphVertexCount() const {
    int32_t total = 0;
    for (const auto& part : morphParts)
        total += part->vertexCount;
    return total;
}

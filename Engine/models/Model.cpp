/*
 * Lets objects that share one ModelData each draw with their own textures. load sizes the index
 * lists to the submeshes, setTexture registers a file in the shared data and notes its index here,
 * and textureSlice turns that note into an array slice. New textures reach the arrays only when
 * buildTextureArrays runs afterwards.
 */
#include "models/Model.h"
#include "core/ContentManager.h"
#include "core/DebugOutput.h"
#include "core/EngineGlobals.h"
#include "models/ModelData.h"
#include <filesystem>

Model::Model(const std::string& path, ContentManager* manager)
    : content(manager ? manager : EngineGlobals::getInstance()->contentManager) {
    // The result is dropped, so callers check isValid(). Called from a constructor, this runs
    // Model::load even when a derived class overrides it.
    load(path);
}

// The copy points at the same ModelData but gets its own index lists, so later texture choices
// stay separate. The bases start fresh instead of being copied.
Model::Model(const Model& other)
    : System(),
      IObjectModel(),
      IModelTextures(),
      diffuseIndices(other.diffuseIndices),
      normalIndices(other.normalIndices),
      specularIndices(other.specularIndices),
      glowIndices(other.glowIndices),
      hasGlow(other.hasGlow),
      content(other.content),
      modelData(other.modelData),
      assigned(other.assigned) {}

Model::~Model() = default;

int Model::load(const std::string& path) {
    modelData = content ? content->load<ModelData>(path, true) : nullptr;
    if (!modelData)
        return 1;
    // Entry 0 belongs to no submesh: three submeshes need four entries.
    size_t n = modelData->submeshes.size() + 1;
    diffuseIndices.assign(n, 0);
    normalIndices.assign(n, 0);
    specularIndices.assign(n, 0);
    glowIndices.assign(n, 0);
    assigned.assign(n, 0);
    return 0;
}

void Model::buildTextureArrays() {
    if (modelData)
        modelData->buildTextureArrays();
}

std::wstring Model::getPath() const {
    return modelData ? modelData->path : std::wstring();
}

btConvexHullShape* Model::getCollisionHull() const {
    return modelData ? modelData->collisionHull.get() : nullptr;
}

btBvhTriangleMeshShape* Model::getCollisionMesh() const {
    return modelData ? modelData->collisionMesh.get() : nullptr;
}

// The first submesh of that exact name decides. A zero vector can mean "not found" as well as a
// point at the origin.
glm::vec3 Model::getAttachmentPoint(const std::wstring& name) const {
    if (modelData)
        for (const ModelSubmesh& s : modelData->submeshes)
            if (s.name == name)
                return s.attachmentPoint;
    return glm::vec3(0.0f);
}

ModelBounds Model::getBounds() const {
    return modelData ? modelData->bounds : ModelBounds{};
}

int Model::setTexture(const std::wstring& path, int type, const std::wstring& key) {
    if (!modelData)
        return -1;
    size_t entry;
    if (key.find_first_not_of(L"0123456789") == std::wstring::npos) {
        // Ten digits or more become SIZE_MAX and fail the range check, so stoul cannot overflow.
        // An empty key counts as submesh 0, and "2" leads to entry 3.
        size_t value = key.empty() ? 0 : (key.size() > 9 ? SIZE_MAX : size_t(std::stoul(key)));
        if (value >= modelData->submeshes.size())
            return -1;
        entry = value + 1;
    } else {
        int found = modelData->findSubmesh(key);
        if (found < 0)
            return -1;
        entry = size_t(found) + 1;
    }
    // Checked before addTexture so that a missing file never enters the shared lists. The error
    // code keeps exists() from throwing.
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::path(path), ec)) {
        DebugOutput::getInstance()->printChannelPriority(eDebugChannelContent, ePriorityError,
                                                         L"Texture %s could not be found.\n", path.c_str());
        return -2;
    }
    int index = modelData->addTexture(path, type);
    std::vector<uint32_t>* list = type == 0   ? &diffuseIndices
                                  : type == 1 ? &specularIndices
                                  : type == 2 ? &glowIndices
                                  : type == 3 ? &normalIndices
                                              : nullptr;
    if (!list)
        return -1;
    (*list)[entry] = uint32_t(index);
    // Bits add up: Diffuse (1) and Normal (8) on one submesh give 9.
    assigned[entry] |= uint8_t(1u << type);
    if (type == 2)
        hasGlow = true;
    return index;
}

uint32_t Model::textureSlice(int type, size_t submesh) const {
    const std::vector<uint32_t>* list = type == 0   ? &diffuseIndices
                                        : type == 2 ? &glowIndices
                                        : type == 3 ? &normalIndices
                                                    : nullptr;
    const size_t entry = submesh + 1;
    // The null list is tested first, so an unknown type never reaches the shift.
    if (!list || entry >= list->size() || entry >= assigned.size() || !(assigned[entry] & (1u << type)))
        return 0;
    return type == 2 ? (*list)[entry] : (*list)[entry] + 1;
}

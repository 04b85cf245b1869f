#pragma once
#include "core/Content.h"
#include "core/System.h"
#include "gameplay/IObjectModel.h"
#include "render/IndexBuffer.h"
#include "render/TextureArray.h"
#include "render/VertexBuffer.h"
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <memory>
#include <string>
#include <vector>

class btConvexHullShape;
class btTriangleMesh;
class btBvhTriangleMeshShape;

struct MODEL_VERTEX {
    glm::vec3 position{0.0f};
    glm::vec3 normal{0.0f};
    glm::vec3 tangent{0.0f};
    glm::vec3 bitangent{0.0f};
    glm::vec2 uv{0.0f};
};
static_assert(sizeof(MODEL_VERTEX) == 56);

struct ModelSubmesh {
    uint32_t vertexStart = 0;
    uint32_t indexStart = 0;
    uint32_t indexCount = 0;
    std::wstring name;
    glm::vec3 attachmentPoint{0.0f};
};

// The shared geometry of a static model file: drawable submeshes, the
// collision shapes of its "_coll" mesh, attachment points and texture lists.
class ModelData : public Content, public System {
public:
    // 16-bit vertex and index starts: a model past this is refused.
    static constexpr size_t kMaxElements = 65535;

    ModelData();
    ~ModelData() override;

    bool shouldReload(bool& compareTime) override;
    int loadFromFile(const std::string& path, bool& loadedFlag, int64_t& fileTime) override;
    void unload() override {}

    virtual int findSubmesh(const std::wstring& name) const;
    // Index in the type's list (Glow from 1), -1 for another type.
    int addTexture(const std::wstring& path, int type);
    void buildTextureArrays();

    std::wstring path;
    std::vector<MODEL_VERTEX> vertices;  // kept for the bounds and tests
    std::vector<uint16_t> indices;
    VertexBuffer<MODEL_VERTEX> vertexBuffer;
    IndexBuffer indexBuffer;
    std::vector<ModelSubmesh> submeshes;
    std::vector<std::wstring> diffusePaths, normalPaths, glowPaths;
    std::unique_ptr<TextureArray> diffuseArray, normalArray, glowArray;
    bool texturesChanged = false;
    std::unique_ptr<btConvexHullShape> collisionHull;
    std::unique_ptr<btTriangleMesh> collisionTriangles;
    std::unique_ptr<btBvhTriangleMeshShape> collisionMesh;
    ModelBounds bounds;

private:
    int loadScene(const std::string& file);
};

#pragma once
#include "core/System.h"
#include "gameplay/IModelTextures.h"
#include "gameplay/IObjectModel.h"
#include <cstdint>
#include <string>
#include <vector>

class ContentManager;
class ModelData;

// The per-object part of a static model: the shared ModelData and this
// object's texture index per submesh (entry i + 1 for submesh i).
class Model : public System, public IObjectModel, public IModelTextures {
public:
    // Loads through the content manager (EngineGlobals' when none is given).
    explicit Model(const std::string& path, ContentManager* content = nullptr);
    Model(const Model& other);
    ~Model() override;

    virtual int load(const std::string& path);

    void update() override {}
    void buildTextureArrays() override;
    eModelKind getModelKind() const override { return eModelKindStatic; }
    std::wstring getPath() const override;
    btConvexHullShape* getCollisionHull() const override;
    btBvhTriangleMeshShape* getCollisionMesh() const override;
    glm::vec3 getAttachmentPoint(const std::wstring& name) const override;
    ModelBounds getBounds() const override;

    bool isValid() const { return modelData != nullptr; }
    // The texture's index in its list, -1 (no submesh, or a specular
    // texture) or -2 (no file).
    int setTexture(const std::wstring& path, int type, const std::wstring& submeshKey);
    int addTexture(const std::wstring& path, int textureType, const std::wstring& submesh) override {
        return setTexture(path, textureType, submesh);
    }
    ModelData* getData() const { return modelData; }
    // The slice of the type's texture array that submesh draws with: slice 0
    // holds the null texture, so an unassigned submesh gets 0 and an assigned
    // Diffuse or Normal texture its index + 1 (a Glow index already counts
    // from 1). Specular and unknown types, or a submesh past the list, give 0.
    uint32_t textureSlice(int type, size_t submesh) const;

    std::vector<uint32_t> diffuseIndices, normalIndices, specularIndices, glowIndices;
    bool hasGlow = false;

private:
    ContentManager* content;
    ModelData* modelData = nullptr;
    // Per list entry, one bit per texture type that was assigned: a Diffuse
    // index 0 is the first texture as well as the unassigned value.
    std::vector<uint8_t> assigned;
};

#pragma once
#include "core/System.h"
#include "gameplay/IAnimatedObjectModel.h"
#include "gameplay/IModelTextures.h"
#include "gameplay/IObjectModel.h"
#include "models/BoneTransform.h"
#include <functional>
#include <glm/mat4x4.hpp>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class Animation;
class AnimatedMesh;
class DynamicMesh;
class BlendLeaf;
class BlendNode;
class BlendSlot;
class BlendTree;
class ContentManager;
class DataBlock;

// A skinned model: a shared AnimatedMesh, its own blend tree, per-submesh
// texture slots and visibility, frame events and a playback chain driven by
// animation name. Posed once a frame into one skinning matrix per bone: from
// the blend tree's root, or from the playback chain when the definition
// gives no tree, so that a model without a tree still plays its clips.
class AnimatedModel : public System, public IObjectModel, public IAnimatedObjectModel, public IModelTextures {
public:
    using FrameCallback = std::function<void(const std::wstring& animation, int32_t frame)>;
    struct FrameEvent {
        std::wstring animation, event;
        int32_t frame = 0;
    };

    explicit AnimatedModel(const std::string& path, ContentManager* content = nullptr);
    // A copy for another object: the same mesh, the definition's state and a
    // clone of the tree.
    AnimatedModel(const AnimatedModel& other);
    ~AnimatedModel() override;

    virtual int load(const std::string& path);

    void update() override;
    void buildTextureArrays() override;
    eModelKind getModelKind() const override { return eModelKindAnimated; }
    std::wstring getPath() const override { return path; }
    btConvexHullShape* getCollisionHull() const override { return nullptr; }
    btBvhTriangleMeshShape* getCollisionMesh() const override { return nullptr; }
    glm::vec3 getAttachmentPoint(const std::wstring& name) const override { return glm::vec3(-1.0f); }
    ModelBounds getBounds() const override { return {}; }

    bool isValid() const { return mesh != nullptr; }
    void loadDefinition(DataBlock& block) override;
    int addTexture(const std::wstring& texturePath, uint32_t slot, int type, const std::wstring& submesh);
    // Slot 0 of the submesh's list of that type.
    int addTexture(const std::wstring& texturePath, int type, const std::wstring& submesh) override {
        return addTexture(texturePath, 0, type, submesh);
    }

    void playAnimation(const std::wstring& name) override;
    void blendToAnimation(const std::wstring& name, float blendTime);
    void playAnimationOnce(const std::wstring& name, const std::wstring& then, float blendTime);
    void blendToAnimationOnce(const std::wstring& name, const std::wstring& then, float blendTime,
                              float secondBlendTime);

    // What objects steer the model with (the blend times as floats above).
    void blendToAnimation(const std::wstring& clip, double time) override { blendToAnimation(clip, float(time)); }
    void playAnimationOnce(const std::wstring& clip, const std::wstring& then, double time) override {
        playAnimationOnce(clip, then, float(time));
    }
    void blendToAnimationOnce(const std::wstring& clip, const std::wstring& then, double time) override {
        blendToAnimationOnce(clip, then, float(time), float(time));
    }
    bool hasClip(const std::wstring& clip) const override;
    double getClipLength(const std::wstring& clip) const override;
    bool hasSlot(const std::wstring& slot) const override { return findSlot(slot) != nullptr; }
    std::wstring getSlotClip(const std::wstring& slot) const override;
    double getSlotElapsed(const std::wstring& slot) const override;
    void playOnSlot(const std::wstring& slot, const std::wstring& clip, double blend) override;
    void setSlotAnimation(const std::wstring& slot, const std::wstring& clip, double blend,
                          std::function<bool()> onComplete) override;
    void clearSlot(const std::wstring& slot) override;
    void addSlotCallback(const std::wstring& slot, double time,
                         std::function<bool(const std::wstring& clip)> callback) override;
    void addRootLeaf(const std::wstring& node, const std::wstring& clip) override;
    void setBlendParameters(float speed, const glm::vec3& facing, const glm::vec3& direction, bool grounded) override;
    void setStateVariable(const std::wstring& name, int value) override;
    int getBoneIndex(const std::string& bone) const override;
    bool getBoneTransform(int bone, glm::dvec3& position, glm::quat& rotation, float& scale) const override;
    void setMeshPartVisible(const std::wstring& part, bool visible) override;
    std::vector<int> getSubmeshVariants(const std::wstring& part) const override;
    void setSubmeshTextures(const std::wstring& part, int first, int second) override;
    // Skinned models have no blend-shape palettes.
    void setPaletteWeights(float first, float second) override {}
    void addFrameCallback(const std::wstring& animation, int32_t frame, FrameCallback callback);

    // P += offset + scale * s * (bone scale x translation rotated by Q^-1); false without bones.
    bool getAttachmentTransform(int32_t bone, glm::dvec3& position, glm::quat& rotation, float& scaleInOut) const;
    bool isSubmeshVisible(int index) const;
    void setSubmeshVisible(int index, bool visible);
    int getSubmeshValueCount(const std::wstring& submesh) const;
    uint32_t getSubmeshValue(const std::wstring& submesh, uint32_t slot) const;
    void setSubmeshValue(const std::wstring& submesh, uint32_t slot, int value);
    glm::vec3 getOffset() const { return offset; }

    // The skinned mesh; none for a morph model (its mesh is no AnimatedMesh).
    AnimatedMesh* getMesh() const;
    DynamicMesh* getDynamicMesh() const { return mesh; }
    BlendTree* getTree() const { return tree.get(); }
    const std::vector<glm::mat4>& getSkinningMatrices() const { return skinningMatrices; }
    const std::vector<BoneTransform>& getLocalTransforms() const { return localTransforms; }
    const std::vector<FrameEvent>& getFrameEvents() const { return frameEvents; }
    const std::wstring& getCurrentAnimationName() const { return currentAnimationName; }
    int32_t getCurrentFrame() const { return currentFrame; }
    // Texture-array indices per submesh and slot, for types 0 to 3.
    const std::unordered_map<int, std::vector<uint32_t>>& submeshTextures(int type) const {
        return textures[size_t(type & 3)];
    }

    float scale = 1.0f;
    glm::vec3 offset{0.0f};

protected:
    // Stores the path without loading (kinds that load another mesh).
    AnimatedModel(std::wstring modelPath, ContentManager* content, float scale, glm::vec3 offset);
    // The mesh of the path through the content manager, or none.
    virtual DynamicMesh* loadMesh(const std::string& modelPath);
    // After a successful load: the definition's state and a clone of the tree.
    void copyDefinition(const AnimatedModel& other);
    void parseAnimations(DataBlock& block);
    void trackFrames(float now);
    Animation* clipOrMessage(const std::wstring& name) const;
    BlendSlot* findSlot(const std::wstring& name) const;

    std::wstring path;
    ContentManager* content;
    DynamicMesh* mesh = nullptr;
    std::unique_ptr<BlendTree> tree;
    std::vector<BoneTransform> localTransforms;
    std::vector<glm::mat4> skinningMatrices;
    std::vector<bool> submeshVisible;
    std::unordered_map<int, std::vector<uint32_t>> textures[4];
    std::vector<FrameEvent> frameEvents;
    std::unordered_map<std::wstring, std::vector<std::vector<FrameCallback>>> frameCallbacks;
    // The playback chain (every node in it is owned here).
    std::vector<std::unique_ptr<BlendNode>> playbackNodes;
    BlendNode* playbackRoot = nullptr;
    std::wstring currentAnimationName;
    BlendLeaf* currentLeaf = nullptr;
    Animation* currentAnimation = nullptr;
    int32_t currentFrame = 0, previousFrame = 0;
    // The Diffuse lists of parts as first asked for: the variants stay
    // what the definition gave while the lists take the chosen ones.
    mutable std::unordered_map<int, std::vector<int>> variants;
};

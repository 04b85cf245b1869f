#pragma once
#include "models/BlendNode.h"
#include "models/BoneTransform.h"
#include <cstdint>
#include <exception>
#include <glm/mat4x4.hpp>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class AnimationSource;
class BlendLeaf;
class DataBlock;
class MorphChannelSet;
struct SkeletonData;

// Thrown when a copied tree cannot re-create a node as the same kind.
class InvalidCloneException : public std::exception {};

// Movement inputs the owning character writes every frame.
struct AnimationInputs {
    int32_t mode = 0;
    bool onGround = true;
    glm::vec3 moveDirection{0.0f};
    glm::vec3 facing{0.0f, 0.0f, 1.0f};
};

// The animation graph of one animated model: nodes by name, the root that is
// evaluated, and the state values and inputs its owner steers it with.
class BlendTree {
public:
    explicit BlendTree(AnimationSource* source);
    // A copy for another model instance; throws InvalidCloneException.
    BlendTree(const BlendTree& source, AnimationSource* model);
    ~BlendTree();
    BlendTree& operator=(const BlendTree&) = delete;

    // Kinds by type name: 0 "BlendState" ... 6 "BlendByFall"; 7 for any other.
    static int kindOfType(const std::wstring& type);

    void addNode(BlendNode* node);  // takes ownership
    BlendNode* getNode(const std::wstring& nodeName) const;
    BlendNode* createNode(int kind, const std::wstring& nodeName);
    BlendLeaf* createLeaf(const std::wstring& nodeName);

    void load(DataBlock& block);
    void evaluatePose(float time, const SkeletonData* skel, std::vector<BoneTransform>& localTransforms,
                      std::vector<glm::mat4>& skinningMatrices);
    void evaluateMorphWeights(float time, std::vector<MorphChannelSet>& sets);

    AnimationSource* getSource() const { return source; }
    const std::vector<std::unique_ptr<BlendNode>>& getNodes() const { return nodes; }

    BlendNode* root = nullptr;
    const SkeletonData* skeleton = nullptr;
    std::wstring rootName;
    AnimationInputs inputs;
    std::unordered_map<std::wstring, int32_t> stateValues;

private:
    AnimationSource* source;
    std::unordered_map<std::wstring, BlendNode*> nodesByName;
    std::vector<std::unique_ptr<BlendNode>> nodes;
};

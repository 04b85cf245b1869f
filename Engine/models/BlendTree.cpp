/*
 * Builds a graph of named blend nodes, from a data block or by copying another tree, and turns it
 * into bone matrices and morph weights. Nodes enter through addNode, which keeps the owning list
 * and the name index in step, and root is looked up by name once the nodes exist. A pose takes two
 * passes: the root spreads weights over the entries of a BlendWeights, then the nodes in those
 * entries are sampled and mixed by weight, bone by bone. Parents have to come before their
 * children in the skeleton for the poses to chain.
 */
#include "models/BlendTree.h"
#include "core/DataBlock.h"
#include "core/DebugOutput.h"
#include "models/AnimationSource.h"
#include "models/BlendByBoneControl.h"
#include "models/BlendByBoneMask.h"
#include "models/BlendByDirection.h"
#include "models/BlendByFall.h"
#include "models/BlendByState.h"
#include "models/BlendLeaf.h"
#include "models/BlendSlot.h"
#include "models/MorphChannelSet.h"
#include "models/SkeletonData.h"

BlendTree::BlendTree(AnimationSource* src) : source(src) {
    skeleton = source ? source->getSkeleton() : nullptr;
}

BlendTree::BlendTree(const BlendTree& other, AnimationSource* model) : source(model) {
    skeleton = source ? source->getSkeleton() : nullptr;
    // Nodes are made anew in the same order, and the root is then found by name, since other.root
    // points into the other tree.
    for (const auto& node : other.nodes) {
        BlendNode* made = createNode(node->getKind(), node->name);
        // createNode gives null for a kind outside 0 to 6, so a tree holding such a node cannot be
        // copied. When this throws, the nodes made so far are freed with the nodes member.
        if (!made || made->getKind() != node->getKind())
            throw InvalidCloneException();
        made->copyFrom(*node);
    }
    root = getNode(other.rootName);
    rootName = other.rootName;
}

BlendTree::~BlendTree() = default;

int BlendTree::kindOfType(const std::wstring& type) {
    static const wchar_t* names[] = {L"BlendState",       L"BlendSlot",          L"BlendLeaf",  L"BlendByBoneMask",
                                     L"BlendByDirection", L"BlendByBoneControl", L"BlendByFall"};
    for (int i = 0; i < 7; ++i)
        if (type == names[i])
            return i;
    return 7;
}

void BlendTree::addNode(BlendNode* node) {
    // A repeated name is logged but the node is still added: the index then finds the newer node,
    // while the older one stays owned in nodes and pointers to it stay valid.
    if (nodesByName.count(node->name))
        DebugOutput::getInstance()->printChannelPriority(eDebugChannelGameObjects, ePriorityError,
                                                         L"Attempting to add duplicate BlendNode %s to BlendTree.",
                                                         node->name.c_str());
    nodesByName[node->name] = node;
    node->tree = this;
    nodes.emplace_back(node);
}

BlendNode* BlendTree::getNode(const std::wstring& nodeName) const {
    auto it = nodesByName.find(nodeName);
    return it == nodesByName.end() ? nullptr : it->second;
}

// The case numbers are the positions in kindOfType's name table, so both must change together; its
// 7 for an unknown type ends in the default and gives null.
BlendNode* BlendTree::createNode(int kind, const std::wstring& nodeName) {
    BlendNode* node = nullptr;
    switch (kind) {
        case 0:
            node = new BlendByState(nodeName);
            break;
        case 1:
            node = new BlendSlot(nodeName);
            break;
        case 2:
            node = new BlendLeaf(nodeName);
            break;
        case 3:
            node = new BlendByBoneMask(nodeName);
            break;
        case 4:
            node = new BlendByDirection(nodeName);
            break;
        case 5:
            node = new BlendByBoneControl(nodeName);
            break;
        case 6:
            node = new BlendByFall(nodeName);
            break;
        default:
            return nullptr;
    }
    addNode(node);
    return node;
}

BlendLeaf* BlendTree::createLeaf(const std::wstring& nodeName) {
    // The cast holds because kind 2 makes a BlendLeaf and nothing else.
    return static_cast<BlendLeaf*>(createNode(2, nodeName));
}

void BlendTree::load(DataBlock& block) {
    // Without a "Nodes" child the tree keeps its present nodes and root, and nothing is logged.
    DataBlock* list = block.findChild(L"Nodes");
    if (!list)
        return;
    block.stringCallback = [this](const std::wstring& key, const std::wstring& value) {
        if (key == L"root")
            rootName = value;
    };
    block.process();
    block.stringCallback = nullptr;
    DebugOutput* log = DebugOutput::getInstance();
    for (auto& child : list->children) {
        std::wstring type = child->name, nodeName;
        // The callback holds a reference to this pass's nodeName, so it is cleared after process,
        // before that string goes out of scope.
        child->stringCallback = [&nodeName](const std::wstring& key, const std::wstring& value) {
            if (key == L"name")
                nodeName = value;
        };
        child->process();
        child->stringCallback = nullptr;
        if (type.empty() || nodeName.empty())
            continue;
        BlendNode* node = createNode(kindOfType(type), nodeName);
        if (!node) {
            log->printChannelPriority(eDebugChannelGameObjects, ePriorityWarning,
                                      L"Bad BlendNode type specified: '%s'.\n", type.c_str());
            continue;
        }
        // A node that fails to parse is logged but stays in the tree under its name.
        if (!node->parse(*child))
            log->printChannelPriority(eDebugChannelGameObjects, ePriorityError, L"Error parsing BlendNode '%s'.\n",
                                      nodeName.c_str());
    }
    // Resolved after all nodes are made, so the root may stand anywhere in the list.
    root = getNode(rootName);
    if (!root)
        log->printChannelPriority(eDebugChannelGameObjects, ePriorityWarning,
                                  L"Bad BlendTree root node specified '%s'.\n", rootName.c_str());
}

void BlendTree::evaluatePose(float time, const SkeletonData* skel, std::vector<BoneTransform>& local,
                             std::vector<glm::mat4>& skinning) {
    if (!root || !skel)
        return;
    size_t boneCount = size_t(std::max(skel->boneCount, 0));
    // The caller has to size local to the bone count beforehand; on a mismatch both outputs are
    // left untouched. Only skinning is resized here.
    if (local.size() != boneCount || skel->bones.size() != boneCount || skel->inverseBindPoses.size() != boneCount)
        return;
    for (BoneTransform& t : local)
        t = identityTransform();
    BlendWeights weights(boneCount);
    for (size_t b = 0; b < boneCount; ++b)
        root->collectWeights(time, weights, b, 1.0f);
    for (size_t b = 0; b < boneCount; ++b) {
        float sum = 0.0f;
        for (auto& e : weights.entries)
            sum += e.bones[b];
        // Weights of 1 and 3 on a bone become 0.25 and 0.75. A bone nobody weighs keeps its zeros
        // and so ends with the identity as its own pose.
        if (sum > 0.0f)
            for (auto& e : weights.entries)
                e.bones[b] /= sum;
    }
    // The crossfade roots a played clip builds (transition, once) give no
    // weights: they pose the bones themselves.
    const bool posesItself = weights.entries.empty();
    for (size_t b = 0; b < boneCount; ++b) {
        BoneTransform result = posesItself ? root->evaluateBone(time, b) : identityTransform();
        float running = 0.0f;
        for (auto& e : weights.entries) {
            float w = e.bones[b];
            if (!(w > 0.0f))
                continue;
            BoneTransform sample = e.node->evaluateBone(time, b);
            running += w;
            // A running average: dividing by the weight so far makes each share come out right.
            // Weights 0.25, 0.25 and 0.5 blend by 1, 0.5 and 0.5, so the first sample replaces the
            // identity completely.
            result = blendTransforms(result, sample, w / running);
        }
        int32_t parent = skel->bones[b].parent;
        // Bones are walked in ascending order, so a parent with a lower number already holds its
        // composed pose in local. Bone 0 and a bone whose parent comes later are left uncomposed.
        if (b > 0 && parent >= 0 && size_t(parent) < b)
            result = composeTransforms(result, local[size_t(parent)]);
        local[b] = result;
    }
    skinning.resize(boneCount);
    // Reading right to left, the inverse bind pose takes a vertex into the bone's frame and the
    // composed pose brings it back out.
    for (size_t b = 0; b < boneCount; ++b)
        skinning[b] = local[b].toMatrix() * skel->inverseBindPoses[b];
}

void BlendTree::evaluateMorphWeights(float time, std::vector<MorphChannelSet>& sets) {
    if (!root)
        return;
    // No bones are needed, as only the morph field of the entries is used.
    BlendWeights weights(0);
    root->collectMorphWeights(time, weights, 1.0f);
    for (size_t i = 0; i < sets.size(); ++i) {
        MorphChannelSet scratch;
        scratch.resize(sets[i].entries.size());
        for (auto& e : weights.entries) {
            if (!(e.morph > 0.0f))
                continue;
            e.node->sampleMorph(time, i, scratch);
            // Here e.morph is passed on as collected, without the division by the sum that bone
            // weights get.
            sets[i].blendToward(scratch, e.morph);
        }
    }
}

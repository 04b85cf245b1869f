/*
 * Turns the facts read from an FBX scene into a skeleton, submeshes, animation clips and morph
 * data. Setting a scene runs prepare, which resamples the curves and lists the visible mesh nodes;
 * the loaders work from these. The skeleton is built on first need and shared by mesh and
 * animation loading, so their bone numbers agree, and nodes are matched to bones by name.
 * loadMorphData comes after loadAnimatedMesh, because it looks up its geometry among the submeshes
 * that one made.
 */
#include "models/FBXImporter.h"
#include "core/DebugOutput.h"
#include "core/StringUtils.h"
#include "models/Animation.h"
#include "models/FbxSceneReader.h"
#include "models/RawAnimatedMeshData.h"
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <glm/gtc/matrix_transform.hpp>
#include <unordered_map>
#include <unordered_set>

namespace {
constexpr float kDegrees = 0.017453292f;
// Trees deeper than this are refused rather than walked (the stack).
constexpr size_t kMaxTreeDepth = 256;

void log(int channel, int priority, const char* format, const std::string& text) {
    DebugOutput::getInstance()->printChannelPriorityA(channel, priority, format, text.c_str());
}
}  // namespace

FBXImporter::FBXImporter(FbxSceneFacts facts) {
    scene = std::move(facts);
    prepare();
}

bool FBXImporter::open(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        log(eDebugChannelSystem, ePriorityInfo, "Fbx file %s could not be found", path);
        return false;
    }
    // Read into a local first, so a failed read leaves the present scene as it was.
    FbxSceneFacts facts;
    std::string error;
    if (!FbxSceneReader::readFile(path, facts, error)) {
        std::printf("Call to FbxImporter::Import() failed.\n");
        std::printf("Error returned: %s\n\n", error.c_str());
        log(eDebugChannelContent, ePriorityError, "%s", "Fbx file " + path + " could not be read: " + error);
        return false;
    }
    scene = std::move(facts);
    prepare();
    return true;
}

// Keeps resampled parallel to scene->curves, so one curve index serves both, and has to run again
// whenever the scene changes. The walk starts at node 0, which must exist.
void FBXImporter::prepare() {
    resampled.clear();
    for (const FbxSceneFacts::Curve& c : scene->curves)
        resampled.push_back(resample(c));
    meshNodes.clear();
    collectMeshNodes(0);
}

FbxSceneFacts::Curve FBXImporter::resample(const FbxSceneFacts::Curve& curve) {
    FbxSceneFacts::Curve out;
    // Times and values may differ in length; only complete pairs are used.
    size_t n = std::min(curve.times.size(), curve.values.size());
    if (n == 0)
        return out;
    double first = curve.times[0], last = curve.times[n - 1];
    // A span that is not finite or runs backwards cannot be stepped through, so the curve shrinks
    // to its first key.
    if (!std::isfinite(first) || !std::isfinite(last) || last < first) {
        out.times = {first};
        out.values = {curve.values[0]};
        return out;
    }
    // At most one key per frame of a day-long clip: a wild time is not a huge allocation.
    double frames = std::min(std::round((last - first) * kFrameRate), 30.0 * 86400.0);
    // One more than the number of steps, as both ends get a key: a span of 3 frames gives 4
    // samples.
    size_t count = size_t(frames) + 1;
    size_t k = 0;
    for (size_t i = 0; i < count; ++i) {
        // The final sample sits exactly on the last key's time. A span of 2.4 frames rounds to 2
        // steps, with samples at 0, 1 and 2.4 frames.
        double t = i + 1 == count ? last : first + double(i) / kFrameRate;
        // t only grows, so k never has to go back and the curve is walked once.
        while (k + 1 < n && curve.times[k + 1] < t)
            ++k;
        float v = curve.values[k];
        if (k + 1 < n) {
            double span = curve.times[k + 1] - curve.times[k];
            // Two keys at the same time would divide by zero; the later value is taken instead.
            double f = span > 0.0 ? std::clamp((t - curve.times[k]) / span, 0.0, 1.0) : 1.0;
            v = float(curve.values[k] + (curve.values[k + 1] - curve.values[k]) * f);
        }
        out.times.push_back(t);
        out.values.push_back(v);
    }
    return out;
}

bool FBXImporter::has(int kind) const {
    if (!scene)
        return false;
    switch (kind) {
        case kStaticMesh:
            return hasVisibleMesh(0);
        case kAnimatedMesh:
            return findSkeletonRoot(0) >= 0 && hasVisibleMesh(0);
        case kAnimation:
            return findSkeletonRoot(0) >= 0 && !scene->stacks.empty();
        default:
            return false;
    }
}

// Searches depth first and returns the first skeleton node marked as a root, or -1. Loading the
// skeleton and reading the keys both start from this node.
int32_t FBXImporter::findSkeletonRoot(int32_t node, size_t depth) const {
    if (depth > kMaxTreeDepth)
        return -1;
    const FbxSceneFacts::Node& n = scene->nodes[size_t(node)];
    if (n.attribute == FbxSceneFacts::kSkeleton && n.skeletonRoot)
        return node;
    for (int32_t c : n.children)
        if (int32_t r = findSkeletonRoot(c, depth + 1); r >= 0)
            return r;
    return -1;
}

bool FBXImporter::hasVisibleMesh(int32_t node) const {
    for (size_t i = 0; i < scene->nodes.size(); ++i) {
        const FbxSceneFacts::Node& n = scene->nodes[i];
        if (n.attribute == FbxSceneFacts::kMesh && n.mesh >= 0 && scene->isVisible(int32_t(i)))
            return true;
    }
    return false;
}

// Lists mesh nodes parent first, in child order. Submeshes, morph curve sets and morph data are
// all made in this order.
void FBXImporter::collectMeshNodes(int32_t node, size_t depth) {
    if (depth > kMaxTreeDepth)
        return;
    const FbxSceneFacts::Node& n = scene->nodes[size_t(node)];
    if (n.attribute == FbxSceneFacts::kMesh && n.mesh >= 0 && scene->isVisible(node))
        meshNodes.push_back(node);
    for (int32_t c : n.children)
        collectMeshNodes(c, depth + 1);
}

bool FBXImporter::buildSkeleton() {
    if (skeleton)
        return true;
    if (!scene)
        return false;
    int32_t root = findSkeletonRoot(0);
    if (root < 0)
        return false;
    skeleton = std::make_unique<SkeletonData>();
    // Bones come first, since readBindPoses looks them up by name. The root is passed parent 0,
    // and BlendTree::evaluatePose composes no parent onto bone 0.
    addBones(root, 0);
    readBindPoses();
    // A turn of 270 degrees about x takes +z to +y and +y to -z.
    skeleton->rootTransform = glm::rotate(glm::mat4(1.0f), 270.0f * kDegrees, glm::vec3(1, 0, 0));
    return true;
}

// Every node below the root becomes a bone, whatever its attribute. A parent is added before its
// children, the order BlendTree::evaluatePose needs to find the parent's pose ready.
void FBXImporter::addBones(int32_t node, int32_t parent, size_t depth) {
    if (depth > kMaxTreeDepth)
        return;
    int32_t index = skeleton->addBone(scene->nodes[size_t(node)].name, parent);
    for (int32_t c : scene->nodes[size_t(node)].children)
        addBones(c, index, depth + 1);
}

void FBXImporter::readBindPoses() {
    std::unordered_set<int32_t> posed;
    for (const FbxSceneFacts::Mesh& mesh : scene->meshes)
        for (const auto& skin : mesh.skins)
            for (const FbxSceneFacts::Cluster& c : skin) {
                if (c.linkNode < 0 || size_t(c.linkNode) >= scene->nodes.size())
                    continue;
                int32_t bone = skeleton->findBone(scene->nodes[size_t(c.linkNode)].name);
                // The first cluster that names a bone sets its bind pose; later ones, from other
                // skins or meshes, are ignored.
                if (bone < 0 || !posed.insert(bone).second)
                    continue;
                // A mesh vertex is taken through the mesh's bind transform and then into the
                // bone's frame at bind time.
                skeleton->inverseBindPoses[size_t(bone)] = glm::mat4(glm::inverse(c.transformLink) * c.transform);
            }
}

bool FBXImporter::loadAnimatedMesh(RawAnimatedMeshData& raw) {
    if (!scene || !buildSkeleton())
        return false;
    raw.skeleton = *skeleton;
    // Each call appends to raw, so after a failure raw still holds the meshes read before it.
    for (int32_t node : meshNodes)
        if (!readMesh(node, raw))
            return false;
    // Run once all the submeshes are in place.
    raw.computeTangents();
    return true;
}

bool FBXImporter::readMesh(int32_t node, RawAnimatedMeshData& raw) const {
    const FbxSceneFacts::Node& n = scene->nodes[size_t(node)];
    // A node with no mesh data to add counts as success, and no submesh is made for it.
    if (n.mesh < 0 || size_t(n.mesh) >= scene->meshes.size())
        return true;
    const FbxSceneFacts::Mesh& mesh = scene->meshes[size_t(n.mesh)];
    if (mesh.polygonCount() == 0)
        return true;
    const size_t cpCount = mesh.controlPoints.size();
    Submesh sub;
    sub.vertexStart = int32_t(raw.vertices.size());
    sub.indexStart = int32_t(raw.indices.size());
    sub.name = toWide(n.name);

    // The first cpCount vertices stand for the control points one to one, so a control point's
    // number is also its vertex number. Copies made for further UVs go after them.
    std::vector<AnimatedMeshVertex> vertices(cpCount);
    for (size_t i = 0; i < cpCount; ++i)
        vertices[i].position = glm::vec3(mesh.controlPoints[i]);
    // For each control point, the UV indices met so far and the vertex that carries each.
    std::vector<std::vector<std::pair<int32_t, int32_t>>> uvUse(cpCount);
    std::vector<uint32_t> indices;
    std::unordered_map<int32_t, int32_t> slots;
    int32_t duplicates = 0;

    for (size_t p = 0; p < mesh.polygonCount(); ++p) {
        int32_t slot = 0;
        if (mesh.materialByPolygon && p < mesh.polygonMaterials.size()) {
            // Scene material numbers become small slots in order of first appearance: materials 7,
            // 7 and 3 give slots 0, 0 and 1.
            auto [it, added] = slots.emplace(mesh.polygonMaterials[p], int32_t(slots.size()));
            slot = it->second;
        }
        bool inRange = true;
        for (int c = 0; c < 3; ++c) {
            int32_t cp = mesh.polygonVertices[p * 3 + size_t(c)];
            inRange = inRange && cp >= 0 && size_t(cp) < cpCount;
        }
        if (!inRange)
            continue;  // a corner naming no control point: the triangle is dropped
        // Corners 0, 2, 1: the winding is reversed.
        for (int c : {0, 2, 1}) {
            size_t corner = p * 3 + size_t(c);
            int32_t cp = mesh.polygonVertices[corner];
            glm::dvec3 normal = corner < mesh.cornerNormals.size() ? mesh.cornerNormals[corner] : glm::dvec3(0.0);
            // Corners without a UV index share -1, so they need no copies, and their UV starts as
            // (0, 0).
            int32_t k = corner < mesh.cornerUvIndices.size() ? mesh.cornerUvIndices[corner] : -1;
            glm::dvec2 uv = k >= 0 && size_t(k) < mesh.uvs.size() ? mesh.uvs[size_t(k)] : glm::dvec2(0.0);
            auto& uses = uvUse[size_t(cp)];
            int32_t number = -1;
            if (uses.empty()) {
                // The first UV index takes the control point's own vertex. With 8 control points,
                // point 3 used with UVs 5, 9 and 5 gives vertices 3, 8 and 3.
                uses.push_back({k, cp});
                number = cp;
            } else {
                for (auto& [uvIndex, vertex] : uses)
                    if (uvIndex == k)
                        number = vertex;
                if (number < 0) {
                    vertices.push_back(vertices[size_t(cp)]);
                    // duplicates grows with each vertex pushed, so this is the index of the copy
                    // just added.
                    number = int32_t(cpCount) + duplicates++;
                    uses.push_back({k, number});
                }
            }
            indices.push_back(uint32_t(number));
            AnimatedMeshVertex& v = vertices[size_t(number)];
            // Only a new UV index splits a vertex, so corners sharing one write to the same place
            // and the last corner's normal and material stay.
            v.normal = glm::vec3(normal);
            // V is flipped: 0.25 becomes 0.75.
            v.uv = glm::vec2(float(uv.x), 1.0f - float(uv.y));
            v.material = float(slot);
        }
    }
    // 16-bit indices relative to the submesh: more vertices would wrap.
    if (vertices.size() > 65536) {
        log(eDebugChannelContent, ePriorityError, "%s",
            "Mesh " + n.name + " has " + std::to_string(vertices.size()) +
                " vertices, more than 16-bit indices address; the model is refused.");
        return false;
    }

    std::vector<int> influences(cpCount, 0);
    for (const auto& skin : mesh.skins)
        for (const FbxSceneFacts::Cluster& c : skin) {
            if (c.linkNode < 0 || size_t(c.linkNode) >= scene->nodes.size())
                continue;
            int32_t bone = skeleton->findBone(scene->nodes[size_t(c.linkNode)].name);
            if (bone < 0)
                continue;
            for (size_t i = 0; i < c.indices.size() && i < c.weights.size(); ++i) {
                int32_t cp = c.indices[i];
                // A vertex holds four influences. The first four in cluster order are kept, not
                // the heaviest four, and the weights are not rescaled.
                if (cp < 0 || size_t(cp) >= cpCount || influences[size_t(cp)] >= 4)
                    continue;
                int slotIndex = influences[size_t(cp)]++;
                vertices[size_t(cp)].weights[slotIndex] = float(c.weights[i]);
                vertices[size_t(cp)].bones[slotIndex] = bone;
            }
        }
    // The UV copies were made before any weight was known, so the bones and weights are handed on
    // now. Counting starts at 1 because entry 0 is the control point's own vertex.
    for (size_t cp = 0; cp < cpCount; ++cp)
        for (size_t u = 1; u < uvUse[cp].size(); ++u) {
            AnimatedMeshVertex& d = vertices[size_t(uvUse[cp][u].second)];
            d.weights = vertices[cp].weights;
            for (int b = 0; b < 4; ++b)
                d.bones[b] = vertices[cp].bones[b];
        }

    // raw is first changed here, after the size check, so a refused mesh adds nothing of its own.
    // The indices stay relative to vertexStart and are not shifted by it.
    raw.vertices.insert(raw.vertices.end(), vertices.begin(), vertices.end());
    for (uint32_t i : indices)
        raw.indices.push_back(uint16_t(i));
    // Dropped triangles make this less than three times the polygon count.
    sub.indexCount = int32_t(indices.size());
    raw.submeshes.push_back(sub);
    return true;
}

bool FBXImporter::loadAnimation(Animation& clip) {
    if (!scene || !buildSkeleton() || scene->stacks.empty())
        return false;
    // Takes the first layer of the first stack and leaves the others to loadAnimations.
    return loadAnimationFromStack(clip, scene->stacks[0], 0);
}

bool FBXImporter::loadAnimationFromStack(Animation& clip, const FbxSceneFacts::Stack& stack, size_t layerInStack) {
    if (layerInStack >= stack.layers.size())
        return false;
    // layerInStack is a place within the stack, while layer is the scene's own number, by which
    // the nodes file their curves.
    size_t layer = size_t(stack.layers[layerInStack]);
    // One channel per bone, so a bone's number is also its channel number.
    clip.setChannelCount(size_t(skeleton->boneCount));
    clip.setName(layer < scene->layers.size() ? toWide(scene->layers[layer].name) : std::wstring());
    readBoneKeys(clip, findSkeletonRoot(0), layer);
    return true;
}

// Fills the channel of one node and then goes on to its children. Each way out except the depth
// limit still visits the children, so a bone without usable keys does not cost the bones below it
// theirs.
void FBXImporter::readBoneKeys(Animation& clip, int32_t node, size_t layer, size_t depth) {
    if (depth > kMaxTreeDepth)
        return;
    const FbxSceneFacts::Node& n = scene->nodes[size_t(node)];
    int32_t bone = skeleton->findBone(n.name);
    // A bone without (usable) keys leaves the reference to the keyed bones:
    // clearing it would freeze every clip whose last bones carry no keys.
    auto clearReference = [] {};
    auto children = [&] {
        for (int32_t c : n.children)
            readBoneKeys(clip, c, layer, depth + 1);
    };
    if (bone < 0) {
        clearReference();
        return children();
    }
    const FbxSceneFacts::Curve* curves[FbxSceneFacts::kCurveSlots];
    int64_t counts[FbxSceneFacts::kCurveSlots];
    int64_t n0 = -1;
    const FbxSceneFacts::Curve* last = nullptr;
    // Gathers the node's curves for this layer; an absent one is null with count -1. n0 becomes
    // the count of the first curve present, and last ends as the final one present.
    for (int s = 0; s < FbxSceneFacts::kCurveSlots; ++s) {
        const FbxSceneFacts::Curve* c = nullptr;
        if (auto it = n.curves.find(layer); it != n.curves.end()) {
            int32_t index = it->second[size_t(s)];
            if (index >= 0 && size_t(index) < resampled.size())
                c = &resampled[size_t(index)];
        }
        curves[s] = c;
        counts[s] = c ? int64_t(c->times.size()) : -1;
        if (c) {
            last = c;
            if (n0 < 0)
                n0 = counts[s];
        }
    }
    if (!last) {
        clearReference();
        return children();
    }
    // The curves are read below with one shared index, so their counts must agree. With 31 keys on
    // one and 30 on another the bone gets no keys.
    for (int s = 0; s < FbxSceneFacts::kCurveSlots; ++s)
        if (counts[s] != -1 && counts[s] != n0) {
            log(eDebugChannelContent, ePriorityWarning,
                "Animation on bone %s has an inconsistent number of rotation/scaling/translation animation keys. "
                "Make sure XYZ animation curve synchronization is checked in FBX exporter settings!\n",
                n.name);
            clearReference();
            return children();
        }
    size_t keyCount = size_t(n0);
    // The clip grows to the latest key time of any bone.
    if (keyCount > 0 && last->times[keyCount - 1] > clip.getDuration())
        clip.setDuration(last->times[keyCount - 1]);
    AnimationChannel& channel = clip.ensureChannel(size_t(bone));
    channel.keys.assign(keyCount, AnimationKeyframe{});
    // The first bone with keys sets the clip's key count and becomes its reference. A bone with 0
    // keys leaves the count at 0, so the next one takes over. A later bone with a different count
    // is logged but keeps its own keys.
    if (clip.getKeyCount() == 0) {
        clip.setKeyCount(int32_t(keyCount));
        clip.setReferenceChannel(bone);
    } else if (size_t(clip.getKeyCount()) != keyCount && keyCount != 0) {
        log(eDebugChannelContent, ePriorityError,
            "Animation on bone %s has an inconsistent number of rotation/scaling/translation animation keyframes "
            "from other bones. Make sure XYZ animation curve synchronization is checked in FBX exporter settings!\n",
            n.name);
    }
    // A missing curve gives the neutral value: 0 for rotation and translation, 1 for scale.
    auto value = [&](int slot, size_t j, float fallback) { return curves[slot] ? curves[slot]->values[j] : fallback; };
    // A keyframe has a single time, so one curve supplies it for all slots. The X curves of scale,
    // position and rotation are tried in that order, then whichever curve was found last.
    const FbxSceneFacts::Curve* timing = curves[FbxSceneFacts::kScaleX] ? curves[FbxSceneFacts::kScaleX]
                                         : curves[FbxSceneFacts::kPosX] ? curves[FbxSceneFacts::kPosX]
                                         : curves[FbxSceneFacts::kRotX] ? curves[FbxSceneFacts::kRotX]
                                                                        : last;
    bool rotated = curves[FbxSceneFacts::kRotX] || curves[FbxSceneFacts::kRotY] || curves[FbxSceneFacts::kRotZ];
    for (size_t j = 0; j < keyCount; ++j) {
        AnimationKeyframe& k = channel.keys[j];
        // Euler angles in degrees, applied about x first, then y, then z. Without a rotation curve
        // the keyframe keeps its default rotation.
        if (rotated)
            k.rotation = glm::quat(glm::vec3(value(FbxSceneFacts::kRotX, j, 0), value(FbxSceneFacts::kRotY, j, 0),
                                             value(FbxSceneFacts::kRotZ, j, 0)) *
                                   kDegrees);
        k.translation = {value(FbxSceneFacts::kPosX, j, 0), value(FbxSceneFacts::kPosY, j, 0),
                         value(FbxSceneFacts::kPosZ, j, 0)};
        k.scale = {value(FbxSceneFacts::kScaleX, j, 1), value(FbxSceneFacts::kScaleY, j, 1),
                   value(FbxSceneFacts::kScaleZ, j, 1)};
        k.time = float(timing->times[j]);
    }
    children();
}

std::vector<MorphCurveSet> FBXImporter::readMorphCurves(size_t layer) const {
    std::vector<MorphCurveSet> sets;
    for (int32_t node : meshNodes) {
        const FbxSceneFacts::Mesh& mesh = scene->meshes[size_t(scene->nodes[size_t(node)].mesh)];
        // The same meshes are skipped in loadMorphData, so set i here and entry i there belong to
        // the same mesh when morphs starts empty.
        if (mesh.blendShapes.empty())
            continue;
        MorphCurveSet set;
        for (const FbxSceneFacts::BlendChannel& channel : mesh.blendShapes[0]) {
            std::vector<MorphKey> keys;
            auto found = channel.deformCurves.find(layer);
            int32_t c = found == channel.deformCurves.end() ? -1 : found->second;
            if (c >= 0 && size_t(c) < scene->curves.size()) {
                // The curve's own keys are used, not the resampled ones.
                const FbxSceneFacts::Curve& curve = scene->curves[size_t(c)];
                for (size_t k = 0; k < curve.times.size() && k < curve.values.size(); ++k)
                    keys.push_back({curve.values[k] / 100.0f, float(curve.times[k])});
            }
            // Added even when empty, so a list's position stays the channel's position.
            set.curves.push_back(std::move(keys));
        }
        sets.push_back(std::move(set));
    }
    return sets;
}

// Replaces the clips with one per layer of the first stack. A scene without stacks or layers
// succeeds and leaves the list as it is.
bool FBXImporter::loadAnimations(std::vector<Animation*>& clips) {
    if (!scene || scene->stacks.empty() || scene->stacks[0].layers.empty())
        return true;
    if (!buildSkeleton())
        return false;
    const FbxSceneFacts::Stack& stack = scene->stacks[0];
    // The old clips are deleted, so they must have come from new and must not be in use elsewhere.
    for (Animation* c : clips)
        delete c;
    // Filled with nulls so the failure path can delete every slot, made or not.
    clips.assign(stack.layers.size(), nullptr);
    for (size_t l = 0; l < stack.layers.size(); ++l) {
        auto clip = std::make_unique<Animation>();
        if (!loadAnimationFromStack(*clip, stack, l)) {
            for (Animation*& c : clips)
                delete c, c = nullptr;
            clips.clear();
            return false;
        }
        clip->morphCurves() = readMorphCurves(size_t(stack.layers[l]));
        // Morph keys may run past the bone keys: bones ending at 2.0 and a morph key at 2.5 give a
        // duration of 2.5.
        for (const MorphCurveSet& set : clip->morphCurves())
            for (const auto& keys : set.curves)
                if (!keys.empty() && keys.back().time > clip->getDuration())
                    clip->setDuration(keys.back().time);
        // Ownership passes to the caller through the raw pointer.
        clips[l] = clip.release();
    }
    return true;
}

bool FBXImporter::loadMorphCurves(std::vector<std::vector<MorphCurveSet>>& lists) {
    if (!scene)
        return false;
    lists.clear();
    // One list per layer in stack order, matching the clips of loadAnimations. No skeleton is
    // needed for this.
    if (!scene->stacks.empty())
        for (int32_t layer : scene->stacks[0].layers)
            lists.push_back(readMorphCurves(size_t(layer)));
    return true;
}

bool FBXImporter::loadMorphData(const RawAnimatedMeshData& raw, std::vector<RawMorphData>& morphs) {
    if (!scene)
        return false;
    for (size_t i = 0; i < meshNodes.size(); ++i) {
        const FbxSceneFacts::Node& node = scene->nodes[size_t(meshNodes[i])];
        const FbxSceneFacts::Mesh& mesh = scene->meshes[size_t(node.mesh)];
        if (mesh.blendShapes.empty())
            continue;
        // The entry is added before the base is looked up, so a mesh without a submesh still holds
        // its place, with meshIndex -1 and no geometry.
        RawMorphData& entry = morphs.emplace_back();
        entry.meshName = toWide(node.name);
        // The base's place among the submeshes (mesh nodes without polygons
        // give none, so the node's place can differ); -1 when it has none.
        int32_t base = raw.findSubmesh(entry.meshName);
        entry.meshIndex = base;
        if (base < 0)
            continue;
        const size_t v = size_t(raw.submeshVertexCount(size_t(base)));
        const size_t baseStart = size_t(raw.submeshes[size_t(base)].vertexStart);
        size_t totalTargets = 0;
        for (const auto& deformer : mesh.blendShapes)
            for (const FbxSceneFacts::BlendChannel& c : deformer)
                totalTargets += c.targetNames.size();
        // One block of v vertices per target, laid end to end. Names skipped below are counted
        // too, so the space is always enough for the targets made.
        entry.targetGeometry.resize(totalTargets * v);
        for (const auto& deformer : mesh.blendShapes)
            for (const FbxSceneFacts::BlendChannel& c : deformer) {
                MorphChannel& channel = entry.channels.emplace_back();
                for (size_t t = 0; t < c.targetNames.size(); ++t) {
                    std::wstring name = toWide(c.targetNames[t]);
                    if (name.size() <= 1)
                        continue;  // one-letter names are no targets
                    MorphTarget* target = entry.newTarget(name);
                    // Percent again: 50 gives 0.5, and a target without a stated weight is full at
                    // 1.
                    float fullWeight = float((t < c.fullWeights.size() ? c.fullWeights[t] : 100.0) / 100.0);
                    channel.targets.push_back({fullWeight, target});
                    // A channel is named after its first accepted target.
                    if (channel.name.empty())
                        channel.name = name;
                    // A target without its own geometry, or of another vertex
                    // count, stays equal to the base: no difference.
                    size_t offset = size_t(target->number - 1) * v;
                    // A target's shape is expected as a submesh of the same name, already read
                    // into raw.
                    int32_t shape = raw.findSubmesh(name);
                    size_t w = shape >= 0 ? size_t(raw.submeshVertexCount(size_t(shape))) : 0;
                    if (shape >= 0 && w != v)
                        log(eDebugChannelContent, ePriorityWarning, "%s",
                            "Blend-shape target " + c.targetNames[t] + " has another vertex count than " + node.name +
                                "; it is ignored.");
                    bool own = shape >= 0 && w == v;
                    // Without a matching shape the base's own vertices are copied, which makes the
                    // target equal to the base.
                    size_t from = own ? size_t(raw.submeshes[size_t(shape)].vertexStart) : baseStart;
                    for (size_t k = 0;
                         k < v && offset + k < entry.targetGeometry.size() && from + k < raw.vertices.size(); ++k) {
                        const AnimatedMeshVertex& src = raw.vertices[from + k];
                        entry.targetGeometry[offset + k].set(src.position, src.normal);
                    }
                }
            }
    }
    return true;
}

/*
 * Poses one object from a mesh obtained through the content manager, and keeps the per-object
 * state: textures, submesh visibility, blend nodes and bone matrices. load comes first and creates
 * an empty blend tree; loadDefinition then fills in textures, clips and the tree. Each update
 * fires frame callbacks and evaluates one graph: the tree if it has a root, else the playback
 * nodes built by the play and blend methods. The slot methods act on named nodes of the tree, and
 * the bone methods read the pose left by the last update.
 */
#include "models/AnimatedModel.h"
#include "core/ContentManager.h"
#include "core/DataBlock.h"
#include "core/DebugOutput.h"
#include "core/EngineGlobals.h"
#include "core/StringUtils.h"
#include "models/AnimatedMesh.h"
#include "models/Animation.h"
#include "models/AnimationClock.h"
#include "models/BlendLeaf.h"
#include "models/BlendOnce.h"
#include "models/BlendSlot.h"
#include "models/BlendTransition.h"
#include "models/BlendTree.h"
#include <algorithm>
#include <cmath>
#include <filesystem>

namespace {
bool isDigits(const std::wstring& s) {
    return !s.empty() && s.find_first_not_of(L"0123456789") == std::wstring::npos;
}
// The decimal value when it fits an int32, else -1.
int64_t digitsValue(const std::wstring& s) {
    // Ten digits fit an int64, so the length test keeps stoll from throwing. "3000000000" passes
    // it but exceeds INT32_MAX and gives -1, as does any longer string, even one made of leading
    // zeros.
    if (!isDigits(s) || s.size() > 10)
        return -1;
    int64_t v = std::stoll(s);
    return v <= INT32_MAX ? v : -1;
}
}  // namespace

AnimatedModel::AnimatedModel(const std::string& modelPath, ContentManager* manager)
    : path(toWide(modelPath)), content(manager ? manager : EngineGlobals::getInstance()->contentManager) {
    load(modelPath);
}

// Loads the mesh again by path instead of copying the pose or the playback nodes, whose pointers
// refer to the other model's nodes. Registered frame callbacks are not carried over. If the load
// fails, the definition is not copied either.
AnimatedModel::AnimatedModel(const AnimatedModel& other)
    : System(),
      IObjectModel(),
      IAnimatedObjectModel(),
      IModelTextures(),
      scale(other.scale),
      offset(other.offset),
      path(other.path),
      content(other.content) {
    if (load(toNarrow(path)) == 0)
        copyDefinition(other);
}

// Stores the settings without loading; load has to run before there is a mesh, a tree or a pose.
AnimatedModel::AnimatedModel(std::wstring modelPath, ContentManager* manager, float modelScale, glm::vec3 modelOffset)
    : scale(modelScale),
      offset(modelOffset),
      path(std::move(modelPath)),
      content(manager ? manager : EngineGlobals::getInstance()->contentManager) {}

void AnimatedModel::copyDefinition(const AnimatedModel& other) {
    submeshVisible = other.submeshVisible;
    for (int t = 0; t < 4; ++t)
        textures[t] = other.textures[t];
    frameEvents = other.frameEvents;
    if (other.tree) {
        try {
            // The clone is bound to this model's mesh. If it throws, the assignment never happens
            // and the empty tree made by load stays, so update can still pose the model from the
            // playback nodes.
            tree = std::make_unique<BlendTree>(*other.tree, mesh);
        } catch (const InvalidCloneException&) {
            DebugOutput::getInstance()->printChannelPriority(eDebugChannelGameObjects, ePriorityError,
                                                             L"Animated model %s: its blend tree cannot be copied\n",
                                                             path.c_str());
        }
    }
    // The current clip is started afresh through this model's own mesh; a blend under way in the
    // other model is not reproduced.
    if (!other.currentAnimationName.empty())
        playAnimation(other.currentAnimationName);
}

DynamicMesh* AnimatedModel::loadMesh(const std::string& modelPath) {
    return content ? content->load<AnimatedMesh>(modelPath, true) : nullptr;
}

// Null when there is no mesh or when it is another kind of DynamicMesh.
AnimatedMesh* AnimatedModel::getMesh() const {
    return dynamic_cast<AnimatedMesh*>(mesh);
}

AnimatedModel::~AnimatedModel() = default;

int AnimatedModel::load(const std::string& modelPath) {
    mesh = nullptr;
    // The nodes are destroyed here, so the raw pointers into them are cleared with them, before
    // the mesh is replaced.
    playbackNodes.clear();
    playbackRoot = nullptr;
    currentLeaf = nullptr;
    currentAnimation = nullptr;
    currentFrame = 0;
    mesh = loadMesh(modelPath);
    if (!mesh) {
        DebugOutput::getInstance()->printChannelPriority(eDebugChannelGameObjects, ePriorityError,
                                                         L"Animated Model %s failed to load \n", path.c_str());
        return -1;
    }
    const SkeletonData* skeleton = mesh->getSkeleton();
    size_t bones = skeleton ? size_t(std::max(skeleton->boneCount, 0)) : 0;
    // Sized to the skeleton, with identity values so that bones can be queried before the first
    // update. A missing skeleton or a negative bone count gives empty arrays, and
    // getAttachmentTransform then returns false.
    localTransforms.assign(bones, identityTransform());
    skinningMatrices.assign(bones, glm::mat4(1.0f));
    submeshVisible.assign(size_t(std::max(mesh->getTotalSubmeshCount(), 0)), true);
    tree = std::make_unique<BlendTree>(mesh);
    return 0;
}

void AnimatedModel::buildTextureArrays() {
    if (mesh)
        mesh->createTextureArrays();
}

// Finds the key segment the current clip is in and fires the callbacks of the frames passed since
// the last call. The frame being entered is not fired until it is left.
void AnimatedModel::trackFrames(float now) {
    if (!currentLeaf || !currentAnimation)
        return;
    float length = float(currentAnimation->getDuration());
    float local = now - currentLeaf->startTime;
    // A clip without length has one frame: no division by its length.
    float passes = length > 0.0f ? std::floor(local / length) : 0.0f;
    float within = length > 0.0f ? local - passes * length : 0.0f;
    previousFrame = currentFrame;
    currentFrame = currentAnimation->findKeySegment(within);
    auto it = frameCallbacks.find(currentAnimationName);
    if (currentFrame == previousFrame || it == frameCallbacks.end() || it->second.empty())
        return;
    // The list is indexed by frame, and the walk wraps at its end so that a looping clip fires its
    // last frames too. With 4 entries, going from frame 3 to frame 1 fires 3 and then 0. The step
    // count limits the walk to one round.
    size_t n = it->second.size();
    size_t frame = size_t(std::max(previousFrame, 0)) % n;
    size_t target = size_t(currentFrame) % n;
    for (size_t steps = 0; frame != target && steps < n; ++steps) {
        for (const FrameCallback& cb : it->second[frame])
            cb(currentAnimationName, int32_t(frame));
        frame = (frame + 1) % n;
    }
}

void AnimatedModel::update() {
    if (!mesh)
        return;
    float now = AnimationClock::now();
    trackFrames(now);
    if (!tree)
        return;
    if (tree->root) {
        tree->root->advanceOnce(now);
        tree->evaluatePose(now, mesh->getSkeleton(), localTransforms, skinningMatrices);
    } else if (playbackRoot) {
        // No tree in the definition: the clips the object plays pose it.
        playbackRoot->advanceOnce(now);
        // The tree borrows the playback root just for this evaluation. Left in place, it would
        // send the next update into the branch above, and it would dangle once playbackNodes is
        // cleared.
        tree->root = playbackRoot;
        tree->evaluatePose(now, mesh->getSkeleton(), localTransforms, skinningMatrices);
        tree->root = nullptr;
    }
}

// Negative frames, frames above 100000 and empty callbacks are ignored; the upper limit bounds the
// list, which grows to frame + 1 entries. Frame 5 on a new animation makes six entries, five of
// them empty.
void AnimatedModel::addFrameCallback(const std::wstring& animation, int32_t frame, FrameCallback callback) {
    if (frame < 0 || frame > 100000 || !callback)
        return;
    auto& list = frameCallbacks[animation];
    if (list.size() <= size_t(frame))
        list.resize(size_t(frame) + 1);
    list[size_t(frame)].push_back(std::move(callback));
}

// Returns the texture's index from the mesh, -1 for a bad argument or unknown submesh, and -2 when
// the file does not exist. The index is stored per type, submesh and slot.
int AnimatedModel::addTexture(const std::wstring& texturePath, uint32_t slot, int type, const std::wstring& submesh) {
    if (!mesh || type < 0 || type > 3 || slot > 1024)
        return -1;
    int index;
    // A name made only of digits is taken as a submesh index and is not looked up by name: "3"
    // needs a mesh with at least four submeshes.
    if (isDigits(submesh)) {
        int64_t v = digitsValue(submesh);
        if (v < 0 || v >= int64_t(mesh->getTotalSubmeshCount()))
            return -1;
        index = int(v);
    } else {
        index = mesh->findSubmesh(submesh);
        if (index < 0)
            return -1;
    }
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::path(texturePath), ec)) {
        DebugOutput::getInstance()->printChannelPriority(eDebugChannelSystem, ePriorityInfo,
                                                         L"Texture %s could not be found.\n", texturePath.c_str());
        return -2;
    }
    int arrayIndex = mesh->addTexture(texturePath, type);
    std::vector<uint32_t>& list = textures[size_t(type)][index];
    // Slots may arrive in any order; skipped ones hold 0. Filling slot 2 first gives the list 0,
    // 0, index.
    if (list.size() <= slot)
        list.resize(slot + 1, 0);
    list[slot] = uint32_t(arrayIndex);
    return arrayIndex;
}

// Needs a successful load beforehand, since textures and clips are registered with the mesh and
// the tree is read into the one load created. The callbacks capture this or locals by reference,
// so each is cleared once its block has been processed.
void AnimatedModel::loadDefinition(DataBlock& block) {
    block.numberCallback = [this](const std::wstring& key, double value) {
        if (key == L"scale")
            scale = float(value);
    };
    block.vec3Callback = [this](const std::wstring& key, float x, float y, float z) {
        if (key == L"Offset")
            offset = {x, y, z};
    };
    block.process();
    block.numberCallback = nullptr;
    block.vec3Callback = nullptr;
    // Without a content manager the path is used as written.
    auto resolve = [this](const std::wstring& p) { return content ? toWide(content->resolve(toNarrow(p))) : p; };
    // Diffuse 0, Specular 1, Glow 2, Normal 3, read in that order.
    const wchar_t* names[4] = {L"Diffuse", L"Specular", L"Glow", L"Normal"};
    for (int type = 0; type < 4; ++type) {
        DataBlock* t = block.findChild(names[type]);
        if (!t)
            continue;
        // A string directly in a type block names a submesh and fills its slot 0. A child block is
        // named after the submesh instead, and its keys are slot numbers; keys that are not
        // numbers are skipped.
        t->stringCallback = [&](const std::wstring& submesh, const std::wstring& file) {
            addTexture(resolve(file), 0, type, submesh);
        };
        t->process();
        t->stringCallback = nullptr;
        for (auto& sub : t->children) {
            std::vector<std::pair<uint32_t, std::wstring>> entries;
            sub->stringCallback = [&](const std::wstring& key, const std::wstring& file) {
                int64_t slot = digitsValue(key);
                if (slot >= 0)
                    entries.push_back({uint32_t(slot), resolve(file)});
            };
            sub->process();
            sub->stringCallback = nullptr;
            for (auto& [slot, file] : entries)
                addTexture(file, slot, type, sub->name);
        }
    }
    // The clips are on the mesh before the blend tree is read.
    if (DataBlock* a = block.findChild(L"Animations"))
        parseAnimations(*a);
    if (DataBlock* b = block.findChild(L"BlendTree")) {
        if (tree)
            tree->load(*b);
        else
            DebugOutput::getInstance()->printChannelPriority(
                eDebugChannelParsing, ePriorityError, L"Error parsing non-existant BlendTree in %s\n", path.c_str());
    }
}

// Each child block is one animation, named by the block, with its clip file under "path". A clip
// that cannot be loaded is logged and skipped, and the remaining animations are still read.
void AnimatedModel::parseAnimations(DataBlock& block) {
    for (auto& anim : block.children) {
        std::wstring animationName = anim->name;
        anim->stringCallback = [&](const std::wstring& key, const std::wstring& file) {
            if (key != L"path")
                return;
            Animation* clip = content ? content->load<Animation>(toNarrow(file), true) : nullptr;
            if (!clip) {
                DebugOutput::getInstance()->printChannelPriority(eDebugChannelGameObjects, ePriorityError,
                                                                 L"Animated model %s cannot find file %s\n",
                                                                 path.c_str(), file.c_str());
                return;
            }
            if (mesh)
                mesh->addAnimation(animationName, clip);
        };
        anim->process();
        anim->stringCallback = nullptr;
        if (DataBlock* events = anim->findChild(L"FrameEvents")) {
            events->stringCallback = [&](const std::wstring& key, const std::wstring& event) {
                wchar_t* end = nullptr;
                // A key that does not begin with a number counts as frame 0; text after the number
                // is ignored, so "12x" is frame 12.
                long frame = std::wcstol(key.c_str(), &end, 10);
                if (end == key.c_str() || frame < INT32_MIN || frame > INT32_MAX)
                    frame = 0;
                frameEvents.push_back({animationName, event, int32_t(frame)});
            };
            events->process();
            events->stringCallback = nullptr;
        }
    }
    // The default clip. Without an "Idle" animation this logs a message and leaves playback as it
    // was.
    playAnimation(L"Idle");
}

// Logs a missing clip so that callers can simply return. hasClip and getClipLength ask the mesh
// directly, because there a missing clip is an ordinary answer.
Animation* AnimatedModel::clipOrMessage(const std::wstring& name) const {
    Animation* clip = mesh ? mesh->getAnimation(name) : nullptr;
    if (!clip)
        DebugOutput::getInstance()->printChannelPriority(eDebugChannelGameObjects, ePriorityError,
                                                         L"Animated model %s has no animation named %s!\n",
                                                         path.c_str(), name.c_str());
    return clip;
}

// Cuts straight to the clip with no blend. The clip is looked up before the old nodes are cleared,
// so an unknown name does not interrupt what is playing.
void AnimatedModel::playAnimation(const std::wstring& name) {
    Animation* clip = clipOrMessage(name);
    if (!clip)
        return;
    playbackNodes.clear();
    auto leaf = std::make_unique<BlendLeaf>(name, clip);
    currentLeaf = leaf.get();
    playbackRoot = leaf.get();
    playbackNodes.push_back(std::move(leaf));
    currentAnimationName = name;
    currentAnimation = clip;
}

void AnimatedModel::blendToAnimation(const std::wstring& name, float blendTime) {
    Animation* clip = clipOrMessage(name);
    if (!clip)
        return;
    auto leaf = std::make_unique<BlendLeaf>(name, clip);
    // The old root becomes the source of the transition, so the earlier nodes must stay alive and
    // are not cleared. They accumulate until playAnimation, playAnimationOnce or load empties the
    // list. Node addresses stay valid as the list grows, since it holds pointers.
    auto transition = std::make_unique<BlendTransition>(blendTime, playbackRoot, leaf.get());
    currentLeaf = leaf.get();
    playbackRoot = transition.get();
    playbackNodes.push_back(std::move(leaf));
    playbackNodes.push_back(std::move(transition));
    currentAnimationName = name;
    currentAnimation = clip;
}

// Plays one clip for its full duration setting and then the other, replacing the present graph at
// once. Both names are looked up before the test, so that two missing clips are both reported.
void AnimatedModel::playAnimationOnce(const std::wstring& name, const std::wstring& then, float blendTime) {
    Animation* first = clipOrMessage(name);
    Animation* second = clipOrMessage(then);
    if (!first || !second)
        return;
    playbackNodes.clear();
    auto a = std::make_unique<BlendLeaf>(name, first);
    auto b = std::make_unique<BlendLeaf>(then, second);
    auto once = std::make_unique<BlendOnce>(a.get(), b.get(), float(first->getDuration()), blendTime);
    // The follow-up clip counts as current from the start: frame tracking and copies of this model
    // use it, not the one-shot.
    currentLeaf = b.get();
    playbackRoot = once.get();
    playbackNodes.push_back(std::move(a));
    playbackNodes.push_back(std::move(b));
    playbackNodes.push_back(std::move(once));
    currentAnimationName = then;
    currentAnimation = second;
}

// As playAnimationOnce, but entered through a transition from the present root, whose nodes are
// therefore kept. blendTime leads into the one-shot, secondBlendTime belongs to the change to the
// follow-up clip.
void AnimatedModel::blendToAnimationOnce(const std::wstring& name, const std::wstring& then, float blendTime,
                                         float secondBlendTime) {
    Animation* first = clipOrMessage(name);
    Animation* second = clipOrMessage(then);
    if (!first || !second)
        return;
    auto a = std::make_unique<BlendLeaf>(name, first);
    auto b = std::make_unique<BlendLeaf>(then, second);
    auto once = std::make_unique<BlendOnce>(a.get(), b.get(), float(first->getDuration()), secondBlendTime);
    auto transition = std::make_unique<BlendTransition>(blendTime, playbackRoot, once.get());
    currentLeaf = b.get();
    playbackRoot = transition.get();
    playbackNodes.push_back(std::move(a));
    playbackNodes.push_back(std::move(b));
    playbackNodes.push_back(std::move(once));
    playbackNodes.push_back(std::move(transition));
    currentAnimationName = then;
    currentAnimation = second;
}

// The last three arguments go in as the object's placement and come out as the bone's. An index
// out of range falls back to bone 0; false means there are no bones at all.
bool AnimatedModel::getAttachmentTransform(int32_t bone, glm::dvec3& position, glm::quat& rotation, float& s) const {
    if (localTransforms.empty())
        return false;
    if (bone < 0 || size_t(bone) >= localTransforms.size())
        bone = 0;
    const BoneTransform& t = localTransforms[size_t(bone)];
    glm::vec3 p = t.scale * t.translation;
    glm::vec3 rotated = glm::inverse(rotation) * p;
    // Uses the incoming rotation and s, so it must precede the two assignments below. The offset
    // is neither rotated nor scaled. With scale 0.5, s 2, no rotation and an unscaled bone at (0,
    // 3, 0), the position moves by the offset plus (0, 3, 0).
    position += glm::dvec3(offset + scale * s * rotated);
    // For a unit quaternion, negating w gives the same rotation as the inverse, matching the
    // inverse applied to the position above.
    rotation = glm::quat(-rotation.w, rotation.x, rotation.y, rotation.z) * t.rotation;
    s = t.scale.x;
    return true;
}

bool AnimatedModel::isSubmeshVisible(int index) const {
    return mesh && index >= 0 && size_t(index) < submeshVisible.size() && submeshVisible[size_t(index)];
}

// Ignoring bad indices lets setMeshPartVisible pass on the -1 of an unknown part.
void AnimatedModel::setSubmeshVisible(int index, bool visible) {
    if (index >= 0 && size_t(index) < submeshVisible.size())
        submeshVisible[size_t(index)] = visible;
}

int AnimatedModel::getSubmeshValueCount(const std::wstring& submesh) const {
    int index = mesh ? mesh->findSubmesh(submesh) : -1;
    if (index < 0)
        return 0;
    auto it = textures[0].find(index);
    return it == textures[0].end() ? 0 : int(it->second.size());
}

// Reads the type 0 (Diffuse) list. UINT32_MAX marks an unknown submesh or slot, since 0 can be a
// stored value.
uint32_t AnimatedModel::getSubmeshValue(const std::wstring& submesh, uint32_t slot) const {
    int index = mesh ? mesh->findSubmesh(submesh) : -1;
    if (index < 0)
        return UINT32_MAX;
    auto it = textures[0].find(index);
    if (it == textures[0].end() || slot >= it->second.size())
        return UINT32_MAX;
    return it->second[slot];
}

void AnimatedModel::setSubmeshValue(const std::wstring& submesh, uint32_t slot, int value) {
    int index = mesh ? mesh->findSubmesh(submesh) : -1;
    if (index < 0)
        return;
    auto it = textures[0].find(index);
    // Changes existing slots only; the list grows in addTexture alone.
    if (it != textures[0].end() && slot < it->second.size())
        it->second[slot] = uint32_t(value);
}

BlendSlot* AnimatedModel::findSlot(const std::wstring& name) const {
    BlendNode* node = tree ? tree->getNode(name) : nullptr;
    // Kind 1 is what makes the static_cast valid. Null for a missing or different node turns the
    // slot methods into no-ops or empty results.
    return node && node->getKind() == 1 ? static_cast<BlendSlot*>(node) : nullptr;
}

bool AnimatedModel::hasClip(const std::wstring& clip) const {
    return mesh && mesh->getAnimation(clip) != nullptr;
}

double AnimatedModel::getClipLength(const std::wstring& clip) const {
    Animation* a = mesh ? mesh->getAnimation(clip) : nullptr;
    return a ? a->getDuration() : 0.0;
}

std::wstring AnimatedModel::getSlotClip(const std::wstring& slot) const {
    BlendSlot* s = findSlot(slot);
    return s && s->animation ? s->animation->getName() : std::wstring();
}

double AnimatedModel::getSlotElapsed(const std::wstring& slot) const {
    BlendSlot* s = findSlot(slot);
    return s ? double(AnimationClock::now() - s->slotStart) : 0.0;
}

void AnimatedModel::playOnSlot(const std::wstring& slot, const std::wstring& clip, double blend) {
    BlendSlot* s = findSlot(slot);
    // A missing slot also leaves the clip null, so the single test below covers both, and s can be
    // used after it. Only a missing clip is logged.
    Animation* a = s ? clipOrMessage(clip) : nullptr;
    if (!a)
        return;
    s->playOnce(a, float(blend), float(blend));
    s->restartClock();
}

void AnimatedModel::setSlotAnimation(const std::wstring& slot, const std::wstring& clip, double blend,
                                     std::function<bool()> onComplete) {
    BlendSlot* s = findSlot(slot);
    Animation* a = s ? clipOrMessage(clip) : nullptr;
    if (!a)
        return;
    s->setAnimation(a, float(blend));
    // The slot's own arguments are dropped for the caller, but the bool result is passed back to
    // the slot.
    if (onComplete)
        s->setOnCompleteCallback([done = std::move(onComplete)](BlendSlot&, Animation*) { return done(); });
}

void AnimatedModel::clearSlot(const std::wstring& slot) {
    if (BlendSlot* s = findSlot(slot))
        s->stop();
}

void AnimatedModel::addSlotCallback(const std::wstring& slot, double time,
                                    std::function<bool(const std::wstring& clip)> callback) {
    BlendSlot* s = findSlot(slot);
    if (!s || !callback)
        return;
    // Hands the callback the clip's name, or an empty string when the slot has no clip.
    s->addAnimationCallback(float(time), [cb = std::move(callback)](BlendSlot&, Animation* clip) {
        return cb(clip ? clip->getName() : std::wstring());
    });
}

// Gives the tree a root, after which update poses from the tree and no longer from the playback
// nodes. An existing node of kind 2 with this name is used as it is and keeps its own clip.
void AnimatedModel::addRootLeaf(const std::wstring& node, const std::wstring& clip) {
    Animation* a = tree ? clipOrMessage(clip) : nullptr;
    if (!a)
        return;
    BlendNode* existing = tree->getNode(node);
    if (existing && existing->getKind() == 2) {
        tree->root = existing;
        return;
    }
    auto* leaf = new BlendLeaf(node, a);
    tree->addNode(leaf);
    tree->root = leaf;
    tree->rootName = node;
}

void AnimatedModel::setBlendParameters(float speed, const glm::vec3& facing, const glm::vec3& direction,
                                       bool grounded) {
    if (!tree)
        return;
    // Speed is only a switch here: zero or less gives a zero direction, and a positive speed does
    // not scale it.
    tree->inputs.moveDirection = speed > 0.0f ? direction : glm::vec3(0.0f);
    tree->inputs.facing = facing;
    tree->inputs.onGround = grounded;
}

void AnimatedModel::setStateVariable(const std::wstring& name, int value) {
    if (tree)
        tree->stateValues[name] = value;
}

int AnimatedModel::getBoneIndex(const std::string& bone) const {
    const SkeletonData* skeleton = mesh ? mesh->getSkeleton() : nullptr;
    return skeleton ? skeleton->findBone(bone) : -1;
}

// Stricter than getAttachmentTransform: the -1 of an unknown bone name returns false instead of
// falling back to bone 0, and the arguments stay untouched.
bool AnimatedModel::getBoneTransform(int bone, glm::dvec3& position, glm::quat& rotation, float& s) const {
    if (bone < 0 || size_t(bone) >= localTransforms.size())
        return false;
    return getAttachmentTransform(bone, position, rotation, s);
}

void AnimatedModel::setMeshPartVisible(const std::wstring& part, bool visible) {
    if (mesh)
        setSubmeshVisible(mesh->findSubmesh(part), visible);
}

std::vector<int> AnimatedModel::getSubmeshVariants(const std::wstring& part) const {
    int index = mesh ? mesh->findSubmesh(part) : -1;
    if (index < 0)
        return {};
    // The list is taken once and kept, even when empty, so textures must be added before the first
    // call for a part. Later changes to its slots do not alter it.
    auto known = variants.find(index);
    if (known != variants.end())
        return known->second;
    std::vector<int> values;
    auto it = textures[0].find(index);
    if (it != textures[0].end())
        for (uint32_t v : it->second)
            values.push_back(int(v));
    variants[index] = values;
    return values;
}

void AnimatedModel::setSubmeshTextures(const std::wstring& part, int first, int second) {
    // Called for its side effect: it records the original values before they are overwritten. With
    // slots 4 and 7, setting 7 and 7 changes the slots, while the variants remain 4 and 7.
    getSubmeshVariants(part);
    setSubmeshValue(part, 0, first);
    setSubmeshValue(part, 1, second);
}

/*
 * Replaces the services that game objects call, such as models, particles, lights, sounds and
 * world hooks, with fakes that record calls as plain values. ObjectFixture puts the fakes into
 * services, builds a GameObjectSystem on them and publishes it through globals together with a
 * hand-driven clock and a seeded random source. Emitters, attractors and sounds exist only under
 * names a test has registered, so failure paths are reached by leaving a name out. Bones, clips
 * and slot names go on the loader before objects are made, because a model takes its copy of them
 * when it is created.
 */
#pragma once
#include "PhysicsFixture.h"
#include "core/DataFile.h"
#include "core/Timer.h"
#include "gameplay/GameObjectSystem.h"
#include "gameplay/IAnimatedObjectModel.h"
#include "gameplay/IGameSounds.h"
#include "gameplay/IModelLoader.h"
#include "gameplay/IModelTextures.h"
#include "gameplay/IParticleEffects.h"
#include "gameplay/IPlayingHooks.h"
#include "gameplay/IWorldHooks.h"
#include "gameplay/IPointLights.h"
#include <algorithm>
#include <set>

// An animated or morph model: clips, slots, bones, parts and palettes kept
// as plain values the tests read back.
class FakeRiggedModel : public FakeModel, public IAnimatedObjectModel, public IModelTextures {
public:
    explicit FakeRiggedModel(std::wstring path, eModelKind kind = eModelKindAnimated) : FakeModel(path, kind) {}

    // Keeps just the block's name. Clips and slots come from the maps the loader or the test
    // fills, not from the definition.
    void loadDefinition(DataBlock& block) override { definitions.push_back(block.name); }
    // The record is type and submesh, such as "0:body", and is made even when the call fails. The
    // path is not kept; it only decides the result, -1 if it contains "missing" and 0 otherwise.
    int addTexture(const std::wstring& path, int type, const std::wstring& submesh) override {
        textures.push_back(std::to_wstring(type) + L":" + submesh);
        return path.find(L"missing") == std::wstring::npos ? 0 : -1;
    }
    // The four play calls share one list, so their order can be checked. The prefix tells them
    // apart: a one-time clip "hit" followed by "idle" reads "once:hit>idle". Clip names are not
    // checked against clips.
    void playAnimation(const std::wstring& clip) override { played.push_back(L"loop:" + clip); }
    void blendToAnimation(const std::wstring& clip, double) override { played.push_back(L"blend:" + clip); }
    void playAnimationOnce(const std::wstring& clip, const std::wstring& then, double) override {
        played.push_back(L"once:" + clip + L">" + then);
    }
    void blendToAnimationOnce(const std::wstring& clip, const std::wstring& then, double) override {
        played.push_back(L"blendonce:" + clip + L">" + then);
    }
    bool hasClip(const std::wstring& clip) const override { return clips.count(clip) != 0; }
    // An unknown clip has length 0, the same as a clip entered with no length; hasClip tells them
    // apart.
    double getClipLength(const std::wstring& clip) const override {
        auto it = clips.find(clip);
        return it == clips.end() ? 0.0 : it->second;
    }
    bool hasSlot(const std::wstring& slot) const override { return slots.count(slot) != 0; }
    // Empty both for an unknown slot and for a slot with nothing playing; hasSlot tells which.
    std::wstring getSlotClip(const std::wstring& slot) const override {
        auto it = slots.find(slot);
        return it == slots.end() ? std::wstring() : it->second.clip;
    }
    // Time does not advance by itself here. A test writes elapsed into the slot to move a clip
    // forward.
    double getSlotElapsed(const std::wstring& slot) const override {
        auto it = slots.find(slot);
        return it == slots.end() ? 0.0 : it->second.elapsed;
    }
    void playOnSlot(const std::wstring& slot, const std::wstring& clip, double) override {
        // Looked up first because operator[] would create the slot and make hasSlot true from then
        // on. The call is logged below even when the slot is unknown.
        if (slots.count(slot)) {
            slots[slot].clip = clip;
            slots[slot].elapsed = 0.0;
        }
        slotPlays.push_back(slot + L":" + clip);
    }
    void setSlotAnimation(const std::wstring& slot, const std::wstring& clip, double,
                          std::function<bool()> onComplete) override {
        if (slots.count(slot)) {
            slots[slot].clip = clip;
            // Stored and not run: a test calls it from the slot to play the end of the clip. For
            // an unknown slot it is dropped.
            slots[slot].onComplete = std::move(onComplete);
        }
        slotPlays.push_back(slot + L":" + clip);
    }
    // Empties the clip but keeps the slot itself, so hasSlot stays true and the stored callbacks
    // remain.
    void clearSlot(const std::wstring& slot) override {
        if (slots.count(slot))
            slots[slot].clip.clear();
    }
    void addSlotCallback(const std::wstring& slot, double time,
                         std::function<bool(const std::wstring&)> callback) override {
        if (slots.count(slot)) {
            // A slot holds one timed callback; adding another replaces it. Nothing in this class
            // fires it.
            slots[slot].callbackTime = time;
            slots[slot].callback = std::move(callback);
        }
    }
    void addRootLeaf(const std::wstring& node, const std::wstring& clip) override { rootLeaf = node + L":" + clip; }
    void setBlendParameters(float s, const glm::vec3& f, const glm::vec3& d, bool g) override {
        speed = s;
        facing = f;
        direction = d;
        grounded = g;
    }
    void setStateVariable(const std::wstring& n, int v) override { stateVariables[n] = v; }
    int getBoneIndex(const std::string& bone) const override {
        auto it = bones.find(bone);
        return it == bones.end() ? -1 : it->second;
    }
    // Adds the bone's offset to p, so the caller passes the object's position in: p at (10, 0, 0)
    // with an offset of (0, 2, 0) becomes (10, 2, 0). Rotation and scale are left as the caller
    // set them.
    bool getBoneTransform(int bone, glm::dvec3& p, glm::quat&, float&) const override {
        // bones maps names to indices, so an index has to be searched for by value. One that no
        // bone carries gives false and leaves p unchanged.
        for (const auto& b : bones)
            if (b.second == bone) {
                auto own = boneOffsets.find(bone);
                p += own == boneOffsets.end() ? boneOffset : own->second;
                return true;
            }
        return false;
    }
    void setMeshPartVisible(const std::wstring& part, bool visible) override {
        if (visible)
            visibleParts.insert(part);
        else
            visibleParts.erase(part);
        // Noted for showing and hiding alike. A part in touchedParts but not in visibleParts was
        // hidden, while one in neither was left alone.
        touchedParts.insert(part);
    }
    std::vector<int> getSubmeshVariants(const std::wstring& part) const override {
        auto it = variants.find(part);
        return it == variants.end() ? std::vector<int>() : it->second;
    }
    void setSubmeshTextures(const std::wstring& part, int a, int b) override { submeshTextures[part] = {a, b}; }
    void setPaletteWeights(float a, float b) override { palette = {a, b}; }

    struct Slot {
        std::wstring clip;
        double elapsed = 0.0;
        std::function<bool()> onComplete;
        // Negative until addSlotCallback sets a time.
        double callbackTime = -1.0;
        std::function<bool(const std::wstring&)> callback;
    };
    std::vector<std::wstring> definitions, textures, played, slotPlays;
    // Clip name to length, the value getClipLength returns.
    std::map<std::wstring, double> clips;
    std::map<std::wstring, Slot> slots;
    std::wstring rootLeaf;
    float speed = 0.0f;
    glm::vec3 facing{0.0f}, direction{0.0f};
    bool grounded = false;
    std::map<std::wstring, int> stateVariables;
    std::map<std::string, int> bones;
    glm::dvec3 boneOffset{0.0};
    // Where a bone stands from the object, by bone index (else boneOffset).
    std::map<int, glm::dvec3> boneOffsets;
    std::set<std::wstring> visibleParts, touchedParts;
    std::map<std::wstring, std::vector<int>> variants;
    std::map<std::wstring, std::pair<int, int>> submeshTextures;
    // Holds -1, -1 until setPaletteWeights is called.
    std::pair<float, float> palette{-1.0f, -1.0f};
};

// Paths ending "missing" do not load; ".FBX" paths give rigged models.
struct FakeModelLoader : IModelLoader {
    // All three model loads come through here, and each is logged as kind number, colon and path
    // before it can fail. The kind picks the result, not the file ending: static gives a plain box
    // and the others a rigged model. "missing" anywhere in the path makes the load fail. The
    // loader keeps no pointer to what it returns.
    IObjectModel* make(const std::string& path, eModelKind kind) {
        requests.push_back(std::to_string(int(kind)) + ":" + path);
        if (path.find("missing") != std::string::npos)
            return nullptr;
        // Widens character by character, which is right for plain ASCII paths only.
        std::wstring wide(path.begin(), path.end());
        // The length is tested first because size() - 4 would wrap around on a shorter path and
        // make substr throw.
        std::string ending = path.size() >= 4 ? path.substr(path.size() - 4) : std::string();
        // A static model reads no FBX file.
        if (kind == eModelKindStatic && (ending == ".fbx" || ending == ".FBX"))
            return nullptr;
        if (kind == eModelKindStatic) {
            FakeModel* box = FakeModel::box(glm::vec3(0.0f), glm::vec3(0.5f));
            box->path = wide;
            return box;
        }
        auto* rigged = new FakeRiggedModel(wide, kind);
        // Copied at creation, so changing the loader's maps later does not alter models already
        // made.
        rigged->bones = bones;
        rigged->boneOffsets = boneOffsets;
        rigged->clips = clips;
        for (const auto& s : slotNames)
            rigged->slots[s];
        return rigged;
    }
    IObjectModel* loadStaticModel(const std::string& p) override { return make(p, eModelKindStatic); }
    IObjectModel* loadAnimatedModel(const std::string& p) override { return make(p, eModelKindAnimated); }
    IObjectModel* loadMorphModel(const std::string& p) override { return make(p, eModelKindMorph); }
    // Succeeds for any path; what matters is the record in textureLoads, kept apart from the model
    // requests.
    bool loadTexture(const std::string& p) override {
        textureLoads.push_back(p);
        return true;
    }
    IObjectModel* copyModel(const IObjectModel& m) override {
        // The pointer form of dynamic_cast gives null for a plain model instead of throwing, and
        // the branch below then makes a new box with the same path.
        auto* rigged = dynamic_cast<const FakeRiggedModel*>(&m);
        if (!rigged) {
            FakeModel* box = FakeModel::box(glm::vec3(0.0f), glm::vec3(0.5f));
            box->path = m.getPath();
            return box;
        }
        // Takes over bones, clips and slots, including what the slots are playing and their
        // callbacks. Recorded calls, part visibility and textures are not copied, so a placed
        // object's model starts with empty lists and shows just what was done to it.
        auto* copy = new FakeRiggedModel(rigged->path, rigged->kind);
        copy->bones = rigged->bones;
        copy->boneOffsets = rigged->boneOffsets;
        copy->clips = rigged->clips;
        copy->slots = rigged->slots;
        return copy;
    }
    std::vector<std::string> requests, textureLoads;
    std::map<std::string, int> bones;
    std::map<int, glm::dvec3> boneOffsets;
    std::map<std::wstring, double> clips;
    // Rigged models get an empty slot for each of these; without them playOnSlot is logged but
    // changes no slot.
    std::vector<std::wstring> slotNames;
};

// Setters keep the last value given, for a test to compare. The owner pointer is only stored, not
// owned.
struct FakeEmitter : IEmitter {
    void setEmitting(bool on) override { emitting = on; }
    bool isEmitting() const override { return emitting; }
    void setOffset(const glm::vec4& o) override { offset = o; }
    void setScale(float s) override { scale = s; }
    void setAttractorSlot(int s) override { attractorSlot = s; }
    void setBoneIndex(int b) override { bone = b; }
    void setPosition(const glm::dvec3& p) override { position = p; }
    void setRotation(const glm::quat&) override {}
    void setOwner(GameObject* o) override { owner = o; }
    void setHeldFlag(bool h) override { heldFlag = h; }
    bool isHeld() const override { return heldFlag; }
    std::wstring name;
    // A new emitter counts as emitting until it is switched off, so emittingCount includes it at
    // once.
    bool emitting = true;
    glm::vec4 offset{0.0f};
    float scale = 0.0f;
    int attractorSlot = 0;
    int bone = -1;
    glm::dvec3 position{0.0};
    GameObject* owner = nullptr;
    bool heldFlag = false;
};

struct FakeAttractor : IAttractor {
    int getSlot() const override { return slot; }
    void setBoneIndex(int b) override { bone = b; }
    void setPosition(const glm::dvec3& p) override { position = p; }
    void setSettingPosition(const glm::vec3&) override {}
    void setTransform(const glm::mat4&) override {}
    std::wstring name;
    // -1 means no slot is held, both before registering and after release.
    int slot = -1;
    int bone = -1;
    glm::dvec3 position{0.0};
};

// Emitters and attractors by template name; 127 attractor slots.
struct FakeParticles : IParticleEffects {
    // Deletes whatever is still alive. The destroy calls take their object out of the set first,
    // so nothing is deleted a second time here.
    ~FakeParticles() override {
        for (auto* e : liveEmitters)
            delete e;
        for (auto* a : liveAttractors)
            delete a;
    }
    IEmitter* createEmitterAt(const std::wstring& name, const glm::dvec3& p) override {
        // A name the test has not put in emitterNames gives null, as for an effect with no
        // template.
        if (!emitterNames.count(name))
            return nullptr;
        auto* e = new FakeEmitter();
        e->name = name;
        e->position = p;
        liveEmitters.insert(e);
        return e;
    }
    void destroyEmitter(IEmitter* e) override {
        // The cast holds because createEmitterAt hands out FakeEmitter objects.
        auto* fake = static_cast<FakeEmitter*>(e);
        EXPECT_EQ(liveEmitters.erase(fake), 1u) << "emitter destroyed twice or never made";
        delete fake;
    }
    // Makes no object and does not check the name, so unknown names are recorded too.
    void queueEmitter(const std::wstring& name, const glm::dvec3& p) override { queued.push_back({name, p}); }
    IAttractor* createAttractor(const std::wstring& name) override {
        if (!attractorNames.count(name))
            return nullptr;
        auto* a = new FakeAttractor();
        a->name = name;
        liveAttractors.insert(a);
        return a;
    }
    bool registerAttractor(IAttractor* a) override {
        auto* fake = static_cast<FakeAttractor*>(a);
        // Gives out the lowest free slot, starting at 1 because emitters use 0 as their default
        // attractor slot. With 1, 2 and 3 taken and 2 released, the next one gets 2. When all 127
        // are taken the result is false and the attractor's slot is unchanged.
        for (int slot = 1; slot < 128; ++slot)
            if (!slotsTaken.count(slot)) {
                slotsTaken.insert(slot);
                fake->slot = slot;
                return true;
            }
        return false;
    }
    void releaseAttractor(IAttractor* a) override {
        auto* fake = static_cast<FakeAttractor*>(a);
        // Without a slot there is nothing to free, so releasing twice or before registering does
        // no harm to slotsTaken.
        if (fake->slot > 0)
            slotsTaken.erase(fake->slot);
        fake->slot = -1;
    }
    void destroyAttractor(IAttractor* a) override {
        // Released first, so the slot number becomes free even when the caller did not give it
        // back.
        releaseAttractor(a);
        auto* fake = static_cast<FakeAttractor*>(a);
        EXPECT_EQ(liveAttractors.erase(fake), 1u) << "attractor destroyed twice or never made";
        delete fake;
    }
    // Bone effects are tried against the real particle system (playing tests).
    std::unique_ptr<IBoneEffects> createBoneEffects(const IBoneEffects::Definition&) override { return nullptr; }
    size_t emittingCount() const {
        return std::count_if(liveEmitters.begin(), liveEmitters.end(), [](FakeEmitter* e) { return e->emitting; });
    }
    std::set<std::wstring> emitterNames, attractorNames;
    std::set<FakeEmitter*> liveEmitters;
    std::set<FakeAttractor*> liveAttractors;
    std::set<int> slotsTaken;
    std::vector<std::pair<std::wstring, glm::dvec3>> queued;
};

struct FakeLight : IPointLight {
    void setPosition(const glm::dvec3& p) override { position = p; }
    void setRadius(float r) override { radius = r; }
    void setColor(const glm::vec3& c) override { color = c; }
    glm::dvec3 position{0.0};
    float radius = 0.0f;
    glm::vec3 color{0.0f};
};

struct FakeLights : IPointLights {
    IPointLight* addPointLight(const glm::dvec3& p, float r, const glm::vec3& c) override {
        // Lights are held by unique_ptr, so the pointer handed out stays valid when the vector
        // grows.
        lights.push_back(std::make_unique<FakeLight>());
        lights.back()->position = p;
        lights.back()->radius = r;
        lights.back()->color = c;
        return lights.back().get();
    }
    void removeLight(IPointLight* l) override {
        // Destroys the light, so its pointer must not be used afterwards. A pointer not in the
        // list removes nothing.
        std::erase_if(lights, [l](const auto& owned) { return owned.get() == l; });
    }
    std::vector<std::unique_ptr<FakeLight>> lights;
};

// Names in `known` exist, each with `variants` variants picked in turn.
struct FakeGameSounds : IGameSounds {
    bool isRunning() const override { return running; }
    // Returns an address inside variantIds as an opaque id. An unknown name gives null and is not
    // logged in picks.
    const void* pickVariant(const std::wstring& name) override {
        auto it = known.find(name);
        if (it == known.end())
            return nullptr;
        picks.push_back(name);
        // One counter serves all names: three picks of a sound with 3 variants give entries 0, 1
        // and 2, and a sound with 2 variants picked next gives 3 % 2 = 1. A count of 0 is treated
        // as 1 to avoid dividing by zero. Counts must not exceed 8, the size of variantIds.
        return &variantIds[(picked++) % (it->second > 0 ? it->second : 1)];
    }
    // plays keeps the order of calls, while the last fields hold the details of the latest one
    // only.
    void playVariant3D(const void* v, const glm::dvec3& p, float mn, float mx) override {
        plays.push_back(L"3d");
        lastVariant = v;
        lastPosition = p;
        lastMin = mn;
        lastMax = mx;
    }
    void playVariantPlain(const void* v) override {
        plays.push_back(L"plain");
        lastVariant = v;
    }
    bool playPlain(const std::wstring& name, bool) override {
        // Logged before the name is checked, so a failed attempt shows in plays as well.
        plays.push_back(L"plain:" + name);
        return known.count(name) != 0;
    }
    bool playStereo(const std::wstring& name) override {
        plays.push_back(L"stereo:" + name);
        return known.count(name) != 0;
    }
    int playLooping3D(const std::wstring& name, const glm::dvec3&, float, float) override {
        // Unlike playPlain, an unknown name leaves no trace in plays. Known names all get the same
        // voice number, 3.
        if (!known.count(name))
            return -1;
        plays.push_back(L"loop:" + name);
        return 3;
    }
    // Goes by name alone; the voice number is ignored.
    bool stopVoice(const std::wstring& name, int) override {
        plays.push_back(L"stop:" + name);
        return known.count(name) != 0;
    }
    bool running = true;
    std::map<std::wstring, int> known;
    std::vector<std::wstring> plays, picks;
    int variantIds[8] = {};
    int picked = 0;
    const void* lastVariant = nullptr;
    glm::dvec3 lastPosition{0.0};
    float lastMin = 0.0f, lastMax = 0.0f;
};

// Serves two interfaces with one object, so the fixture sets both services.playing and
// services.world to it. Tests set the flags that the queries return, and read the counters and
// lists that the actions fill.
struct FakePlaying : IPlayingHooks, IWorldHooks {
    bool matchEnded() const override { return ended; }
    void pushChat(const std::wstring& line) override { chat.push_back(line); }
    void flashDamageOverlay(float a, float b) override { overlays.push_back({a, b}); }
    bool craftInProgress() const override { return crafting; }
    void cancelCraft() override { ++craftCancels; }
    void dropInventoryOnDeath() override { ++inventoryDrops; }
    void startDeathSequence() override { ++deathSequences; }
    void switchToThirdPerson() override { ++thirdPersonSwitches; }
    bool freeCameraActive() const override { return freeCamera; }
    // The answer is the same for any pair of objects, whatever the flag says.
    bool canToolAffectObject(GameObject*, GameObject*) override { return toolAffects; }
    void spawnDrops(GameObject*) override { ++dropsSpawned; }
    // Records the function without running it.
    void callPlaceableFunction(CaldrithFunction* f, GameObject*) override { scriptCalls.push_back(f); }
    int32_t ownNetworkId() const override { return ownId; }
    int32_t networkIdOf(const GameObject* c) const override {
        auto it = ids.find(c);
        // -1 stands for an object with no registered id.
        return it == ids.end() ? -1 : it->second;
    }
    int32_t typeIdOf(const std::wstring& name) const override {
        auto it = typeIds.find(name);
        return it == typeIds.end() ? -1 : it->second;
    }
    bool sendGenericPacket(const Pallidor::Common::GenericPacket& p) override {
        // Kept by value, so a packet can still be read after the sender is done with it. Sending
        // is reported as successful.
        packets.push_back(p);
        return true;
    }
    int sprintKeyState() const override { return sprint; }
    bool terrainHasPlayerCell() const override { return true; }
    uint8_t materialBelow(const glm::dvec3&) const override { return material; }

    bool ended = false, crafting = false, freeCamera = false, toolAffects = false;
    std::vector<std::wstring> chat;
    std::vector<std::pair<float, float>> overlays;
    int craftCancels = 0, inventoryDrops = 0, deathSequences = 0, thirdPersonSwitches = 0, dropsSpawned = 0;
    std::vector<CaldrithFunction*> scriptCalls;
    int32_t ownId = 7;
    std::map<const GameObject*, int32_t> ids;
    std::map<std::wstring, int32_t> typeIds;
    std::vector<Pallidor::Common::GenericPacket> packets;
    int sprint = 0;
    uint8_t material = 0;
};

// A hand-driven clock: the tests set the time and the frame delta.
struct ManualClock {
    int64_t ticks = 0;
    // The timer reads ticks through the captured this, so a ManualClock must stay where it was
    // built. At 1000000 ticks per second, one tick is a microsecond, the scale set() and step()
    // use.
    Timer timer{[this] { return ticks; }, 1000000};
    // Moves the time without ticking the timer, unlike step().
    void set(double seconds) { ticks = int64_t(seconds * 1e6); }
    // Advances by dt and ticks once, so getDelta() is dt.
    void step(double dt) {
        // Adding 0.5 rounds a positive dt to the nearest tick instead of cutting it off: 1/60 s is
        // 16666.67 ticks and becomes 16667.
        ticks += int64_t(dt * 1e6 + 0.5);
        timer.tick();
    }
};

// Every object service a fake, a real physics world, a factory with the
// object classes, and a clock.
class ObjectFixture : public PhysicsFixture {
protected:
    // The fakes go into services before the object system is built from it. services.objects can
    // be set only afterwards, since it points at that system.
    ObjectFixture() {
        services.models = &models;
        services.particles = &particles;
        services.lights = &lights;
        services.gameSounds = &gameSounds;
        services.playing = &playing;
        services.world = &playing;
        clock.timer.start();
        globals->timer = &clock.timer;
        globals->random = &random;
        objects = std::make_unique<GameObjectSystem>(services);
        services.objects = objects.get();
        globals->gameObjectSystem = objects.get();
    }
    ~ObjectFixture() override {
        // Destroyed here, while the fakes, the clock and the base fixture still exist for its
        // objects to call. The global pointer is cleared after that so it does not dangle.
        objects.reset();
        globals->gameObjectSystem = nullptr;
    }
    // Reads definitions from text into the factory's templates.
    void define(const std::string& text) {
        DataFile file;
        // ASSERT_TRUE returns from this helper alone: if the text does not parse, the test is
        // marked failed but carries on without the templates.
        ASSERT_TRUE(file.loadFromString(text));
        objects->loadDefinitions(file);
    }
    template <class T>
    T* make(const std::wstring& name) {
        // Null if no object was created and also if it is of another class than T, so tests check
        // the result before using it.
        return dynamic_cast<T*>(objects->createGameObject(name, true));
    }
    template <class T>
    T* templateOf(const std::wstring& name) {
        // Gives the factory's own template rather than a copy, so changes made to it can affect
        // objects created later.
        return dynamic_cast<T*>(objects->findTemplate(name));
    }

    FakeModelLoader models;
    FakeParticles particles;
    FakeLights lights;
    FakeGameSounds gameSounds;
    FakePlaying playing;
    ManualClock clock;
    // The fixed seed gives the same sequence in every test, so random choices are repeatable.
    std::mt19937 random{1234};
    // Declared after the fakes it uses, so it is built in the constructor body once they exist.
    std::unique_ptr<GameObjectSystem> objects;
};

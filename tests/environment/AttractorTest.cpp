/*
 * Checks particle attractors against a real ParticleSystem, first alone, then in the system's
 * numbered slots, then grouped with emitters on skeleton bones. The fixture writes the definition
 * files before it initializes the system, so that the names the tests ask for can be found. The
 * container tests follow one path: a definition lists names, bones and offsets, attaching resolves
 * the bones to indices, and updateTransforms carries a pose to emitters, attractors and light.
 * Attractors and containers are local to a test, so they are destroyed before the fixture's system
 * they were registered with.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <glm/gtc/matrix_transform.hpp>
#include <map>

#include "environment/Emitter.h"
#include "environment/EmitterAttractorContainer.h"
#include "environment/ParticleAttractor.h"
#include "environment/ParticleSystem.h"
#include "gameplay/IAnimatedObjectModel.h"
#include "render/LightManager.h"
#include "render/PointLight.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

namespace {

// A skeleton of named bones, each a fixed offset from the owner.
class FakeSkeleton : public IAnimatedObjectModel {
public:
    // Bone name to its index and offset. The tests use indices 3 and 7, so code that took a bone's
    // place in the list for its index would fail.
    std::map<std::string, std::pair<int, glm::dvec3>> bones;

    // Gives -1 for an unknown name, which is how the bone Tail fails to attach in the container
    // test.
    int getBoneIndex(const std::string& bone) const override {
        auto it = bones.find(bone);
        return it == bones.end() ? -1 : it->second.first;
    }
    // Adds the offset to whatever position the caller passes in, so the owner's position must
    // already be in it. Rotation and scale are left as they came, which is why a turned or scaled
    // pose does not move the bones themselves in the expected values below.
    bool getBoneTransform(int bone, glm::dvec3& position, glm::quat&, float&) const override {
        for (const auto& [name, entry] : bones)
            if (entry.first == bone) {
                position += entry.second;
                return true;
            }
        return false;
    }
    // From here on the overrides do nothing or return zero, false or empty values, so no test may
    // rely on animations, slots or mesh parts.
    void loadDefinition(DataBlock&) override {}
    void playAnimation(const std::wstring&) override {}
    void blendToAnimation(const std::wstring&, double) override {}
    void playAnimationOnce(const std::wstring&, const std::wstring&, double) override {}
    void blendToAnimationOnce(const std::wstring&, const std::wstring&, double) override {}
    bool hasClip(const std::wstring&) const override { return false; }
    double getClipLength(const std::wstring&) const override { return 0.0; }
    bool hasSlot(const std::wstring&) const override { return false; }
    std::wstring getSlotClip(const std::wstring&) const override { return L""; }
    double getSlotElapsed(const std::wstring&) const override { return 0.0; }
    void playOnSlot(const std::wstring&, const std::wstring&, double) override {}
    void setSlotAnimation(const std::wstring&, const std::wstring&, double, std::function<bool()>) override {}
    void clearSlot(const std::wstring&) override {}
    void addSlotCallback(const std::wstring&, double, std::function<bool(const std::wstring&)>) override {}
    void addRootLeaf(const std::wstring&, const std::wstring&) override {}
    void setBlendParameters(float, const glm::vec3&, const glm::vec3&, bool) override {}
    void setStateVariable(const std::wstring&, int) override {}
    void setMeshPartVisible(const std::wstring&, bool) override {}
    std::vector<int> getSubmeshVariants(const std::wstring&) const override { return {}; }
    void setSubmeshTextures(const std::wstring&, int, int) override {}
    void setPaletteWeights(float, float) override {}
};

class AttractorTest : public ::testing::Test {
protected:
    // The order matters: the three definition files must be on disk, one folder below their roots,
    // before initialize is given those roots.
    void SetUp() override {
        write("e/A/e.txt",
              "Emitters\n{\n\tGlow\n\t{\n\t\tEndless\n\t\tSpark\n\t\t{\n\t\t\trate = 10\n\t\t\tstart = 0\n"
              "\t\t\tstop = 1\n\t\t}\n\t}\n}\n");
        write("p/A/p.txt", "Particles\n{\n\tSpark\n\t{\n\t\tmaxAge = 1\n\t}\n}\n");
        // Push has a movement text the loader does not know. It must still load as an attractor
        // and not be dropped.
        write("a/A/a.txt",
              "Attractors\n{\n\tPull\n\t{\n\t\tmovementType = \"velocity\"\n\t\tvelocityStrength = <1, 2, 3>\n"
              "\t}\n\tPush\n\t{\n\t\tmovementType = \"sideways\"\n\t\taccelerationStrength = <-1, 0, 0>\n\t}\n}\n");
        system.initialize((folder.path / "p").wstring(), (folder.path / "e").wstring(), (folder.path / "a").wstring());
        skeleton.bones = {{"Head", {3, {0, 2, 0}}}, {"Hand", {7, {1, 1, 0}}}};
    }
    // The temporary stream is closed at the end of its statement, so the text is complete on disk
    // before anything loads it.
    void write(const std::string& relative, const std::string& text) {
        const auto path = folder.path / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }
    // The cast is unchecked, so it holds only while the pointer really refers to an Emitter.
    static Emitter& emitter(IParticleEmitter* e) { return *static_cast<Emitter*>(e); }

    // Members are destroyed in reverse order: the system goes before the folder and the log
    // capture, so anything it logs on the way out still finds the capture in place.
    LogCapture logs;
    TempFolder folder;
    ParticleSystem system;
    FakeSkeleton skeleton;
};

TEST_F(AttractorTest, DefinitionsAndCameraRelativePositions) {
    auto pull = system.createAttractor(L"Pull");
    auto push = system.createAttractor(L"Push");
    ASSERT_TRUE(pull && push);
    // An unknown name gives null, not an attractor with default values.
    EXPECT_EQ(system.createAttractor(L"Nothing"), nullptr);
    EXPECT_EQ(pull->movementType, 2);
    EXPECT_EQ(push->movementType, 1);  // unknown text keeps the default
    EXPECT_EQ(pull->getRecord().velocityStrength[1], 2.0f);

    const glm::dvec3 camera(100, 20, 10);
    // The camera is set before the move because the record holds positions relative to it: 105 -
    // 100, 20 - 20 and 7 - 10 give (5, 0, -3).
    pull->setCameraPosition(&camera);
    pull->setPosition({105, 20, 7}, false);
    // p is read again after the next move, so the record has to stay at the same address while its
    // attractor moves.
    const float* p = pull->getRecord().position;
    EXPECT_EQ(glm::vec3(p[0], p[1], p[2]), glm::vec3(5, 0, -3));
    // With true the vector is added to the position already held: (106, 21, 8) less the camera is
    // (6, 1, -2).
    pull->setPosition({1, 1, 1}, true);
    EXPECT_EQ(glm::vec3(p[0], p[1], p[2]), glm::vec3(6, 1, -2));

    pull->setTransform(glm::translate(glm::mat4(1.0f), glm::vec3(1, 2, 3)));
    // glm stores matrices column by column, so elements 12 to 14 are the translation, here the
    // negated (1, 2, 3) of the world matrix.
    const float* m = pull->getRecord().inverseWorld;
    EXPECT_EQ(glm::vec3(m[12], m[13], m[14]), glm::vec3(-1, -2, -3));
}

TEST_F(AttractorTest, RegistrationFailsWhenSlotsRunOutAndTheFreedSlotIsReused) {
    std::vector<std::unique_ptr<ParticleAttractor>> held;
    // Slot 0 is not handed out, so 127 registrations use up the 128 slots. The attractor at held[i
    // - 1] ends up with slot i.
    for (int i = 1; i < 128; ++i) {
        held.push_back(system.createAttractor(L"Pull"));
        ASSERT_TRUE(held.back()->registerWith(system));
        EXPECT_EQ(held.back()->getSlot(), i);
    }
    auto late = system.createAttractor(L"Pull");
    // A failed registration returns false, logs once and leaves the slot at -1. The attractor
    // itself stays usable, as the move below shows.
    EXPECT_FALSE(late->registerWith(system));
    EXPECT_EQ(late->getSlot(), -1);
    EXPECT_EQ(logs.count(L"Error registering particle attractor."), 1);
    late->setPosition({1, 2, 3}, false);  // writes where it wrote before, not into a slot
    EXPECT_TRUE(system.getAttractorSlots().records()[0].isFree());

    // A slot's record follows the attractor's moves until it is given back.
    held[41]->setPosition({4, 0, 0}, true);
    // held[41] has slot 42. No camera was set, so the record shows the move of 4 unchanged.
    EXPECT_EQ(system.getAttractorSlots().records()[42].position[0], 4.0f);
    held[41].reset();  // the destructor gives slot 42 back
    EXPECT_TRUE(system.getAttractorSlots().records()[42].isFree());
    // The same object that failed before is tried again, so a failure must not bar a later
    // attempt. Slot 42 is the one free slot it can get.
    EXPECT_TRUE(late->registerWith(system));
    EXPECT_EQ(late->getSlot(), 42);
}

TEST_F(AttractorTest, ContainerPairsEmittersWithAttractorsAndFollowsTheBones) {
    // The lists are parallel, entry i of the names going with entry i of the bones and offsets,
    // and here they differ in length. Of the five emitters, E0 lands on Head, E1 and E2 on Hand,
    // E3 fails on the unknown Tail and E4 has no bone entry, so three are attached.
    EmitterAttractorContainer::Definition d;
    d.attractorNames = {L"Pull", L"Pull"};
    d.attractorBones = {L"Head", L"Hand"};
    d.emitterNames = {L"Glow", L"Glow", L"Glow", L"Glow", L"Glow"};
    d.emitterBones = {L"Head", L"Hand", L"Hand", L"Tail"};  // one short, one missing
    d.emitterOffsets = {{0, 0.5f, 0}};
    d.attractorOffsets = {{0, 0, 0}, {0.25f, 0, 0}};
    LightManager lights;
    EmitterAttractorContainer container(d, system, &lights);
    container.attachAttractors(skeleton);
    container.attachEmitters(skeleton);
    EXPECT_TRUE(container.isActive());
    EXPECT_EQ(logs.count(L"Attempting to attach emitter Glow to bone Tail.  Couldn't find bone."), 1);
    EXPECT_EQ(logs.count(L"Desync attaching emitters to character bones."), 1);
    // Pairing goes by place in the lists, not by bone: these are the slots of A0 and A1. E2 shares
    // the Hand bone with A1 and still gets no attractor.
    EXPECT_EQ(container.getPairing(), (std::vector<uint32_t>{1, 2}));

    const auto& groups = container.getGroups();
    // Attached things are grouped by bone: Head with E0 and A0, Hand with E1, E2 and A1.
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].bone, 3);
    ASSERT_EQ(groups[0].emitters.size(), 1u);
    ASSERT_EQ(groups[1].emitters.size(), 2u);
    EXPECT_EQ(emitter(groups[0].emitters[0]).attractorSlot, 1u);  // E0 follows A0
    EXPECT_EQ(emitter(groups[1].emitters[0]).attractorSlot, 2u);  // E1 follows A1
    EXPECT_EQ(emitter(groups[1].emitters[1]).attractorSlot, 0u);  // E2 has no partner
    EXPECT_EQ(emitter(groups[0].emitters[0]).attachmentOffset, glm::vec3(0, 0.5f, 0));

    // With the camera at the origin the camera-relative records equal world positions, which the
    // checks below count on.
    const glm::dvec3 camera(0.0);
    for (const auto& g : groups)
        for (const auto& a : g.attractors)
            a->setCameraPosition(&camera);
    EmitterAttractorContainer::Pose pose;
    pose.position = {10, 0, 0};
    pose.lowerBy = 0.5;
    // A quarter turn about y and twice the size: the attractor's offset
    // turns and grows with its bone.
    pose.rotation = glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0));
    pose.scale = 2.0f;
    container.updateTransforms(skeleton, pose);
    // The owner's (10, 0, 0) plus Head's (0, 2, 0), lowered by 0.5, is (10, 1.5, 0). The emitter's
    // own offset of 0.5 is not part of this position; it stays in attachmentOffset.
    EXPECT_EQ(emitter(groups[0].emitters[0]).position, glm::dvec3(10, 1.5, 0));
    EXPECT_EQ(emitter(groups[1].emitters[0]).position, glm::dvec3(11, 0.5, 0));
    const float* a = groups[1].attractors[0]->getRecord().position;
    // The offset (0.25, 0, 0) doubles to 0.5 along x, and the quarter turn takes it to -0.5 along
    // z. From the bone at (11, 0.5, 0) that gives (11, 0.5, -0.5), and the attractor sits a
    // further 0.01 along each axis.
    EXPECT_NEAR(a[0], 11.01f, 1e-5f);
    EXPECT_NEAR(a[1], 0.51f, 1e-5f);
    EXPECT_NEAR(a[2], -0.49f, 1e-5f);
    const float* still = groups[0].attractors[0]->getRecord().position;
    // A0 has a zero offset, so turn and scale add nothing and the 0.01 alone is left on z.
    EXPECT_NEAR(still[2], 0.01f, 1e-5f);
    EXPECT_EQ(container.getLight(), nullptr);  // the definition has its light off
}

TEST_F(AttractorTest, ContainerSwitchesAndItsLight) {
    EmitterAttractorContainer::Definition d;
    d.emitterNames = {L"Glow"};
    d.emitterBones = {L"Head"};
    d.light = true;
    d.lightRadius = 4;
    d.lightColor = {1, 0.5f, 0};
    d.lightOffset = {0, 1, 0};
    LightManager lights;
    {
        EmitterAttractorContainer container(d, system, &lights);
        container.attachEmitters(skeleton);
        // The reference is good inside this block only, since the emitter goes away with the
        // container at its end.
        Emitter& e = emitter(container.getGroups()[0].emitters[0]);
        container.stop();
        EXPECT_FALSE(e.isEmitting());
        container.stop();  // inactive: nothing
        container.start();
        container.start();
        EXPECT_TRUE(e.isEmitting());

        EmitterAttractorContainer::Pose pose;
        pose.position = {0, 10, 0};
        pose.scale = 2;
        container.updateTransforms(skeleton, pose);
        // The light is read after updateTransforms has placed it: radius 4 times scale 2 is 8, and
        // height 10 plus the offset of 1 times 2 is 12.
        ASSERT_NE(container.getLight(), nullptr);
        EXPECT_EQ(container.getLight()->radius, 8.0f);
        EXPECT_EQ(container.getLight()->position, glm::dvec3(0, 12, 0));
        EXPECT_EQ(lights.getPointLights().size(), 1u);

        // The emitter has stopped as soon as the call returns, while the light is checked after
        // the next updateTransforms. Switching back on is checked the same way, with an update in
        // between.
        container.disableAll();
        EXPECT_FALSE(e.isEmitting());
        container.updateTransforms(skeleton, pose);
        EXPECT_EQ(container.getLight(), nullptr);
        EXPECT_TRUE(lights.getPointLights().empty());
        container.enableAll();
        container.updateTransforms(skeleton, pose);
        EXPECT_TRUE(e.isEmitting());
        EXPECT_EQ(lights.getPointLights().size(), 1u);
        // Switching off and on keeps the same emitter instead of making a second one, so e is
        // still valid here.
        EXPECT_EQ(system.getEmitterCount(), 1u);
    }
    EXPECT_EQ(system.getEmitterCount(), 0u);  // destroyed with the container
    EXPECT_TRUE(lights.getPointLights().empty());
}

}

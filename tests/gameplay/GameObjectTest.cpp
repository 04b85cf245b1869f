/*
 * Checks the behaviour shared by game objects: defaults, copying from a template, reading a
 * definition, attachment points, sounds, model updates and transforms. Definitions are parsed from
 * text in memory and handed to parseBlock, and the results are read back from public fields.
 * Objects here are built directly and not by a factory, so a test that needs sounds or scripts
 * must set the services pointer first. The fakes of the fixture then show which calls came
 * through.
 */
#include "Fakes.h"
#include "core/DataFile.h"
#include "gameplay/CraftObject.h"
#include "gameplay/GameObjectNoPhysics.h"

namespace {

class GameObjectBase : public GameplayFixture {};

// A failed parse is reported with its text but does not stop the test, since gtest's fatal
// assertions can't be used in a function that returns a value.
std::unique_ptr<DataFile> parse(const std::string& text) {
    auto file = std::make_unique<DataFile>();
    EXPECT_TRUE(file->loadFromString(text)) << text;
    return file;
}

}  // namespace

// Copying takes over what describes the kind of object, but starts afresh on what belongs to a
// single instance. Resetting then clears both.
TEST_F(GameObjectBase, DefaultsResetAndTemplateCopy) {
    GameObject fresh;
    EXPECT_EQ(fresh.name, L"");
    EXPECT_EQ(fresh.objectType, eObjectTypeInvalid);
    EXPECT_EQ(fresh.stackCount, 1);
    EXPECT_TRUE(fresh.shouldRender && fresh.shouldProcess && fresh.canBeStacked);

    FakeModel model;
    GameObjectNoPhysics templ;
    templ.name = L"Crate";
    templ.icon = L"ui/crate.png";
    templ.objectType = eObjectTypeCraft;
    templ.model = &model;
    templ.modelPath = L"Models/box.obj";
    // Serves as a recognisable address to compare; it doesn't point to a real function and must
    // not be called.
    templ.primaryAction = reinterpret_cast<CaldrithFunction*>(&scripts.handles[1]);
    templ.stackCount = 7;
    templ.placementKey = 3.5;
    templ.homeCellKey = 42;
    templ.gridSizeX = 2;
    templ.gridSizeY = 3;
    templ.shouldRender = false;
    templ.effects.push_back(&fresh);
    templ.position = {1, 2, 3};
    templ.scaleFactor = 2.5f;

    GameObjectNoPhysics copy(templ);
    EXPECT_EQ(copy.name, L"Crate");
    EXPECT_EQ(copy.icon, L"ui/crate.png");
    EXPECT_EQ(copy.objectType, eObjectTypeCraft);
    EXPECT_EQ(copy.model, &model);
    EXPECT_EQ(copy.primaryAction, templ.primaryAction);
    // Stack count, placement key, home cell and effects return to their starting values although
    // the template had 7, 3.5, 42 and one effect. Carried over, they would tie the new object to
    // the template's place in the world.
    EXPECT_EQ(copy.stackCount, 1);
    EXPECT_EQ(copy.placementKey, 0.0);
    EXPECT_EQ(copy.homeCellKey, 0u);
    EXPECT_TRUE(copy.effects.empty());
    EXPECT_EQ(copy.gridSizeX, 2);
    EXPECT_EQ(copy.gridSizeY, 3);
    EXPECT_FALSE(copy.shouldRender);
    EXPECT_EQ(copy.position, glm::dvec3(1, 2, 3));
    // Setting the template's scale factor to 2.5 shows up in the copy both as the current scale
    // and as the base scale.
    EXPECT_EQ(copy.getScale(), 2.5f);
    EXPECT_EQ(copy.baseScale, 2.5f);

    copy.parent = &fresh;
    copy.reset();
    // The name after a reset differs from the empty one of a newly built object, so a reset is not
    // quite the same as a new object.
    EXPECT_EQ(copy.name, L"Unnamed Object");
    EXPECT_EQ(copy.objectType, eObjectTypeInvalid);
    EXPECT_EQ(copy.model, nullptr);  // not deleted: the template still has it
    EXPECT_EQ(copy.parent, nullptr);
    EXPECT_TRUE(copy.shouldRender);
    EXPECT_EQ(copy.gridSizeX, 0);
    EXPECT_EQ(copy.icon, L"");
}

// Each row is the body of one definition with the values expected from it. Fractions are cut
// towards zero, so 2.9 gives 2 and -1.5 gives -1, and numbers too large for an int stop at its
// limits. Keys that don't apply leave the defaults in place.
TEST_F(GameObjectBase, DefinitionKeys) {
    struct Case {
        const char* body;
        std::wstring icon;
        int gridX, gridY;
    } cases[] = {
        {"gridSizeX = 2.9\ngridSizeY = -1.5\n", L"", 2, -1},
        {"icon = \"ui/axe.png\"\n", L"ui/axe.png", 0, 0},
        {"icon = 5\n", L"", 0, 0},               // a number is not an icon
        {"Icon = \"ui/axe.png\"\n", L"", 0, 0},  // keys are case-sensitive
        {"gridSizeX = 1e12\ngridSizeY = -1e12\n", L"", INT32_MAX, INT32_MIN},
        {"Child\n{\nicon = \"ui/child.png\"\n}\n", L"", 0, 0},  // only "Scripts" is read
    };
    for (const Case& c : cases) {
        auto file = parse(std::string("Object\n{\n") + c.body + "}\n");
        // A new object for each row, so that no value from the row before can hide a key that was
        // not read.
        GameObject object;
        object.parseBlock(*file->root);
        EXPECT_EQ(object.icon, c.icon) << c.body;
        EXPECT_EQ(object.gridSizeX, c.gridX) << c.body;
        EXPECT_EQ(object.gridSizeY, c.gridY) << c.body;
    }
}

TEST_F(GameObjectBase, ScriptsBlockLoadsFilesAndKeepsTheLastAction) {
    auto file = parse(
        "Object\n{\nScripts\n{\npath = \"Scripts/crate.lua\"\nprimaryAction = \"open\"\n"
        "primaryAction = \"smash\"\n}\n}\n");
    GameObject object;
    object.services = &services;
    object.parseBlock(*file->root);
    EXPECT_EQ(scripts.files, std::vector<std::string>{"Scripts/crate.lua"});
    EXPECT_EQ(scripts.functions, (std::vector<std::string>{"open", "smash"}));
    // The script fake numbers its requests from 1, so "open" got handles[1] and "smash"
    // handles[2]; finding the second proves that the later line won.
    EXPECT_EQ(object.primaryAction, reinterpret_cast<CaldrithFunction*>(&scripts.handles[2]));

    // A later line wins even when its function can't be loaded: the null for "missing" replaces
    // the valid handle found for "open".
    auto missing = parse("Object\n{\nScripts\n{\nprimaryAction = \"open\"\nprimaryAction = \"missing\"\n}\n}\n");
    object.parseBlock(*missing->root);
    EXPECT_EQ(object.primaryAction, nullptr);
}

TEST_F(GameObjectBase, AttachmentTransform) {
    GameObjectNoPhysics object;
    glm::dvec3 position(7, 7, 7);
    glm::quat rotation = quatXYZW(0, 0, 0, 1);
    // Without a model the call returns false and leaves the caller's position as it was, which is
    // why that starts at a value no result would have.
    EXPECT_FALSE(object.getAttachmentTransform(L"craft_atch", position, rotation));
    EXPECT_EQ(position, glm::dvec3(7, 7, 7));

    FakeModel model;
    model.attachments[L"craft_atch"] = glm::vec3(1, 0, 0);
    object.model = &model;
    object.scale(2.0f, false);
    ASSERT_TRUE(object.getAttachmentTransform(L"craft_atch", position, rotation));
    // The result is the object's position minus the scaled attachment point, so the attachment
    // point itself lands on the object's position. Here 0 - 2 * 1 gives -2 on x.
    EXPECT_EQ(position, glm::dvec3(-2, 0, 0));

    // A quarter turn about y: the offset is turned back by the inverse.
    const float s = std::sqrt(0.5f);
    object.setRotation(quatXYZW(0, s, 0, s));
    // Back to a scale of 1, so that the rotation alone explains the next result.
    object.scale(1.0f, false);
    object.setPosition({10, 0, 0});
    ASSERT_TRUE(object.getAttachmentTransform(L"craft_atch", position, rotation));
    // The inverse turn takes (1, 0, 0) to (0, 0, 1); subtracting that from (10, 0, 0) gives (10,
    // 0, -1). The sine and cosine are rounded, hence the tolerance.
    EXPECT_NEAR(position.x, 10.0, 1e-6);
    EXPECT_NEAR(position.y, 0.0, 1e-6);
    EXPECT_NEAR(position.z, -1.0, 1e-6);
    EXPECT_FLOAT_EQ(rotation.y, s);
}

TEST_F(GameObjectBase, PlaySound) {
    sound.known[L"Chop"] = 1;
    // Camera and object are placed far apart so that the recorded position shows which of the two
    // was used.
    camera.position = {5, 6, 7};
    GameObjectNoPhysics object;
    object.services = &services;
    object.setPosition({1000, 0, 1000});

    // The sound service refuses this name, and the object turns the refusal into one warning
    // instead of an error.
    object.playSound(L"Nope", 1, 10, false, false);
    EXPECT_TRUE(sound.plays.empty());
    EXPECT_EQ(countLog(L"WARNING: Sound file Nope attempted to be played from a game object, failed!"), 1);

    // The last two arguments are looping and playing at the camera. With the second one set, the
    // object's own position is ignored.
    object.playSound(L"Chop", 2, 20, true, true);
    object.playSound(L"Chop", 2, 20, false, false);
    ASSERT_EQ(sound.plays.size(), 2u);
    EXPECT_EQ(sound.plays[0].position, glm::dvec3(5, 6, 7));
    EXPECT_TRUE(sound.plays[0].looping);
    EXPECT_EQ(sound.plays[0].maxDistance, 20.0f);
    EXPECT_EQ(sound.plays[1].position, glm::dvec3(1000, 0, 1000));
}

TEST_F(GameObjectBase, ModelUpdateTexturesAndRelease) {
    auto* model = new FakeModel();
    CraftObject craft;
    GameObjectNoPhysics plain;
    // Both objects share one model, so its counter shows which of the two updates reached it.
    craft.model = model;
    plain.model = model;
    EXPECT_TRUE(craft.update());
    EXPECT_TRUE(plain.update());
    EXPECT_EQ(model->updates, 1);  // a crafting ingredient does not advance its model
    plain.postLoad();
    EXPECT_EQ(model->textureBuilds, 1);
    plain.releaseModel();
    EXPECT_EQ(plain.model, nullptr);
}

TEST_F(GameObjectBase, PlainObjectTransform) {
    GameObjectNoPhysics object;
    object.setPosition({1, 2, 3});
    object.setPosition({1, 1, 1}, true);  // nothing to add to: replaced
    EXPECT_EQ(object.getPosition(), glm::dvec3(1, 1, 1));
    object.scale(1.5f, false);
    object.scale(2.0f, true);
    // The flag multiplies the present scale instead of replacing it: 1.5 * 2 is 3.
    EXPECT_FLOAT_EQ(object.getScale(), 3.0f);
    object.setRotation(quatXYZW(0, 1, 0, 0));
    EXPECT_EQ(object.getRotation().y, 1.0f);
    GameObject& base = object;
    EXPECT_EQ(base.getModelOffset(), glm::vec3(0.0f));
}

// An object no factory made, or a record missing the service asked for, is a
// wiring fault: it throws instead of doing nothing.
TEST_F(GameObjectBase, AServiceNotWiredFailsLoudly) {
    GameObjectNoPhysics loose;
    EXPECT_THROW(loose.playSound(L"Chop", 1, 10, false, false), std::logic_error);
    // A record is present here but empty, which has to throw just as having no record does.
    GameplayServices partial;
    loose.services = &partial;
    EXPECT_THROW(loose.playSound(L"Chop", 1, 10, false, false), std::logic_error);
    partial.sound = &sound;
    // The name is not among the known sounds, so the play itself fails; that is an ordinary
    // warning and not a wiring fault.
    EXPECT_NO_THROW(loose.playSound(L"Chop", 1, 10, false, false));
    EXPECT_THROW(loose.playSound(L"Chop", 1, 10, false, true), std::logic_error) << "at the camera, none wired";
}

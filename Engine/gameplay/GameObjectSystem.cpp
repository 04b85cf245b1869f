/*
 * Turns definition files into templates, copies templates into live objects and moves those
 * objects between lists. Loading goes from readDefinitions through loadFolder and loadDefinitions
 * to createBaseGameObject, and finishLoading runs postLoad once the templates are read.
 * createGameObject finds a template by name and copies it through the classes table, which the
 * constructor fills. Such a copy usually waits in unplacedList until addToWorld moves it to
 * worldList; removeFromWorld deletes it or puts it back. ambientSoundList holds second references
 * to world objects, so nothing is deleted through it here.
 */
#include "gameplay/GameObjectSystem.h"
#include "core/DataFile.h"
#include "core/DebugOutput.h"
#include "core/EngineGlobals.h"
#include "core/FileSystem.h"
#include "core/GameConfig.h"
#include "core/StringUtils.h"
#include "core/WideFormat.h"
#include "gameplay/CraftObject.h"
#include "gameplay/Character.h"
#include "gameplay/CrafterObject.h"
#include "gameplay/EquipableObject.h"
#include "gameplay/FirstPersonHands.h"
#include "gameplay/Player.h"
#include "gameplay/PlaceableMaterial.h"
#include "gameplay/PlaceableObject.h"
#include "gameplay/GameObject.h"
#include "gameplay/GameplayServices.h"
#include "gameplay/ILoadingProgress.h"
#include "gameplay/IMaterialCarrier.h"
#include "gameplay/GameObjectWithPhysics.h"
#include "world/terrain/ITerrainLink.h"
#include "gameplay/PhysicsWorld.h"
#include "network/common/AddedGameObject.h"
#include <filesystem>

// "FX/Attractors/" and "FX/Emitters/" are not here: emitters and attractors
// are not game objects, the particle system reads their folders itself.
const std::array<const wchar_t*, 6> GameObjectSystem::kDefinitionFolders = {
    L"Data/GameObjects/PlaceableMaterials/", L"Data/GameObjects/PlaceableObjects/",
    L"Data/GameObjects/EquipableObjects/",   L"Data/GameObjects/CrafterObjects/",
    L"Data/GameObjects/Characters/",         L"Data/GameObjects/FirstPersonHands/",
};

GameObjectSystem::GameObjectSystem(const GameplayServices& services)
    : services(services),
      templateList(services),
      retiredTemplateList(services),
      unplacedList(services),
      worldList(services),
      heldList(services),
      ambientSoundList(services) {
    registerTypeNames();
    heldList.heldMode = true;
    // createBaseGameObject and createGameObject build objects through this table, and refuse a
    // type that has no entry. Emitters and attractors have a name in typeNames but get no class
    // here.
    registerObjectClass(eObjectTypeCraft, objectClassOf<CraftObject>());
    registerObjectClass(eObjectTypePlaceable, objectClassOf<PlaceableObject>());
    registerObjectClass(eObjectTypeEquipable, objectClassOf<EquipableObject>());
    registerObjectClass(eObjectTypeCharacter, objectClassOf<Character>());
    registerObjectClass(eObjectTypePlayer, objectClassOf<Player>());
    registerObjectClass(eObjectTypeFirstPersonHands, objectClassOf<FirstPersonHands>());
    registerObjectClass(eObjectTypeCrafter, objectClassOf<CrafterObject>());
    registerObjectClass(eObjectTypePlaceableMaterial, objectClassOf<PlaceableMaterial>());
}

GameObjectSystem::~GameObjectSystem() {
    // Objects with an ambient sound are also in worldList, so this list only lets go of them;
    // deleting here would make a later clear delete them twice.
    ambientSoundList.clear(false, false);
    unplacedList.clear(true, false);
    worldList.clear(true, false);
    heldList.clear(true, false);
    // Instances share their template's model: only the templates release it.
    templateList.clear(true, true);
    retiredTemplateList.clear(true, true);
    manifest.clear();
}

void GameObjectSystem::registerTypeNames() {
    typeNames = {
        {eObjectTypePlaceable, L"PlaceableObject"}, {eObjectTypeCraft, L"Craft"},
        {eObjectTypeEquipable, L"Equipable"},       {eObjectTypeCrafter, L"Crafter"},
        {eObjectTypeEmitter, L"Emitters"},          {eObjectTypePlaceableMaterial, L"PlaceableMaterial"},
        {eObjectTypeCharacter, L"Character"},       {eObjectTypePlayer, L"Player"},
        {eObjectTypeFirstPersonHands, L"Hand"},     {eObjectTypeParticleAttractor, L"Attractors"},
    };
}

void GameObjectSystem::registerObjectClass(eObjectType type, ObjectClass objectClass) {
    if (type >= 0 && type < eObjectTypeMax)
        classes[type] = std::move(objectClass);
}

int GameObjectSystem::typeFromBlockName(const std::wstring& blockName) const {
    for (const auto& entry : typeNames)
        if (entry.second == blockName)
            return entry.first;
    return eObjectTypeInvalid;
}

const GameConfig* GameObjectSystem::config() const {
    return globals ? globals->gameConfig : nullptr;
}

bool GameObjectSystem::usesManifest() const {
    const GameConfig* c = config();
    return c && c->useManifest;
}

void GameObjectSystem::loadGameObjects() {
    readDefinitions();
    finishLoading();
}

bool GameObjectSystem::readDefinitions() {
    loadManifest();
    bool read = true;
    // loadFolder stands to the left of && so that the remaining folders are still read after one
    // has failed; the failure is kept in the result.
    for (const wchar_t* folder : kDefinitionFolders)
        read = loadFolder(folder) && read;
    return read;
}

bool GameObjectSystem::reloadGameObjects() {
    const GameObjectContainer::ObjectList previous = templateList.getObjects();
    const std::set<std::wstring> previousManifest = manifest;
    // Only the list is emptied: the old templates live on through previous until it is known
    // whether the new ones replace them.
    templateList.clear(false, false);
    manifest.clear();
    bool read = false;
    try {
        // A missing folder is no error to loadFolder, so an empty template list is checked for
        // separately and also counts as a failure.
        read = readDefinitions() && templateList.size() != 0;
    } catch (const std::exception& e) {
        DebugOutput::getInstance()->printChannelPriorityA(eDebugChannelGameObjects, ePriorityError,
                                                          "Reading the object definitions failed: %s\n", e.what());
    }
    if (!read) {
        // Whatever was read before the failure goes, models included, before the old templates and
        // manifest return.
        templateList.clear(true, true);
        for (GameObject* object : previous)
            templateList.addGameObject(object);
        manifest = previousManifest;
        DebugOutput::getInstance()->printChannelPriority(
            eDebugChannelGameObjects, ePriorityError,
            L"The object definitions were not reloaded: the loaded templates stay.\n");
        return false;
    }
    finishLoading();
    for (GameObject* object : previous)
        retiredTemplateList.addGameObject(object);
    return true;
}

void GameObjectSystem::loadManifest() {
    const GameConfig* c = config();
    if (!c || !c->useManifest)
        return;
    auto path = FileSystem::resolveNoCase(toNarrow(c->getAssetPath(L"Data/gameobjects.mf")));
    std::string bytes;
    // A missing or unreadable manifest adds no names, and with useManifest on, an empty set makes
    // loadFolder skip every file.
    if (!path || !std::filesystem::is_regular_file(*path) || !FileSystem::readFile(*path, bytes))
        return;
    // A UTF-8 byte order mark would otherwise become part of the first file name and keep it from
    // matching.
    if (bytes.rfind("\xEF\xBB\xBF", 0) == 0)
        bytes.erase(0, 3);
    std::wstring text = toWide(bytes);
    // Read as text: a line ending of CR LF is a line feed.
    for (size_t at = text.find(L"\r\n"); at != std::wstring::npos; at = text.find(L"\r\n", at))
        text.erase(at, 1);

    // Adds one file name to the manifest. A piece with # or // anywhere in it is dropped whole,
    // even when a name stands before the mark, and so is a piece of nothing but white space.
    auto takePiece = [this](std::wstring piece) {
        if (piece.find(L'#') != std::wstring::npos || piece.find(L"//") != std::wstring::npos)
            return;
        if (piece.find_first_not_of(L"\t\n\r ") == std::wstring::npos)
            return;
        std::wstring fileName = piece + L".txt";
        trim(fileName);
        // The piece still ends in its line feed when .txt is appended, so the feed sits inside the
        // name, where trimming the ends cannot reach it. Barrel, a feed and .txt become Barrel.txt
        // here.
        fileName.erase(std::remove(fileName.begin(), fileName.end(), L'\n'), fileName.end());
        manifest.insert(fileName);
    };
    // Read as a line reader of 255 characters would: a longer line comes in pieces.
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(L'\n', start);
        // The line feed counts as part of its line, so the next start lies just past it; the last
        // line may end without one. At 255 characters a piece, a line of 300 gives one piece of
        // 255 and one of 45, and each is judged by itself.
        size_t lineEnd = (end == std::wstring::npos) ? text.size() : end + 1;
        for (size_t at = start; at < lineEnd; at += DataFile::kLineChars)
            takePiece(text.substr(at, std::min(DataFile::kLineChars, lineEnd - at)));
        start = lineEnd;
    }
}

bool GameObjectSystem::loadFolder(const std::wstring& folder) {
    const GameConfig* c = config();
    std::vector<std::wstring> searchDirectories;
    if (c) {
        // The fallback directory is read first. The working directory is searched only when no
        // search folders are configured. Without a configuration nothing is searched and the
        // answer is still true.
        searchDirectories.push_back(c->fallbackDirectory);
        if (c->searchFolders.empty())
            searchDirectories.push_back(c->workingDirectory);
        else
            searchDirectories.insert(searchDirectories.end(), c->searchFolders.begin(), c->searchFolders.end());
    }
    const bool manifestOn = usesManifest();
    for (const std::wstring& directory : searchDirectories) {
        std::wstring folderPath = directory;
        if (folderPath.empty() || folderPath.back() != L'/')
            folderPath += L"/";
        folderPath += folder;
        auto resolved = FileSystem::resolveNoCase(toNarrow(folderPath));
        if (!resolved)
            continue;
        // With an error code these checks answer false for an entry that cannot be examined,
        // instead of throwing.
        std::error_code ec;
        // Definition files are read from exactly one level down: files lying directly in the
        // folder or in deeper folders are passed over.
        for (const auto& sub : FileSystem::listDirectory(*resolved)) {
            if (!std::filesystem::is_directory(sub, ec))
                continue;
            for (const auto& file : FileSystem::listDirectory(sub)) {
                if (!std::filesystem::is_regular_file(file, ec))
                    continue;
                std::wstring fileName = toWide(file.filename().string());
                // Names are compared without their path but with their extension, so one manifest
                // entry admits files of that name in every subfolder. Case has to match.
                if (manifestOn && manifest.count(fileName) == 0)
                    continue;
                DataFile data;
                std::wstring fullPath = toWide(file.string());
                if (!data.load(fullPath)) {
                    DebugOutput::getInstance()->printChannelPriority(
                        eDebugChannelParsing, ePrioritySevere, L"Failed to successfully parse %s\n", fullPath.c_str());
                    // The first file that fails ends this folder, but templates made from earlier
                    // files stay in templateList: reloadGameObjects removes them, loadGameObjects
                    // keeps them.
                    return false;
                }
                loadDefinitions(data);
            }
        }
    }
    return true;
}

void GameObjectSystem::loadDefinitions(DataFile& file) {
    if (!file.root)
        return;
    ILoadingProgress& loading = services.getLoading();
    // The top-level blocks are the root's children; a file whose root itself
    // names a type is one top-level block.
    std::vector<DataBlock*> topBlocks;
    if (typeFromBlockName(file.root->name) != eObjectTypeInvalid)
        topBlocks.push_back(file.root.get());
    else
        for (const auto& child : file.root->children)
            topBlocks.push_back(child.get());
    for (DataBlock* top : topBlocks) {
        int type = typeFromBlockName(top->name);
        if (type == eObjectTypeInvalid || top->children.empty())
            continue;
        for (const auto& child : top->children) {
            // The template is already in templateList when it is returned, still without the name
            // from its block. Name, parsed values and onDefinitionLoaded follow in that order.
            GameObject* object = createBaseGameObject(type);
            if (!object)
                continue;
            loading.showProgress(formatWide(512, L"Loading Game Object %s...", child->name.c_str()));
            object->name = child->name;
            object->parseBlock(*child);
            object->onDefinitionLoaded();
        }
    }
}

void GameObjectSystem::finishLoading() {
    // A copy: postLoad must not see the list change under it.
    GameObjectContainer::ObjectList all = templateList.getObjects();
    for (GameObject* object : all)
        object->postLoad();
}

GameObject* GameObjectSystem::createBaseGameObject(int type) {
    if (type < 0 || type >= eObjectTypeMax) {
        DebugOutput::getInstance()->printChannelPriority(eDebugChannelGameObjects, ePriorityWarning,
                                                         L"createBaseGameObject called with an invalid object type!\n");
        return nullptr;
    }
    // A type can have a name and still no class: an Emitters block passes typeFromBlockName and
    // stops here unless a class was registered for it.
    if (!classes[type].create) {
        DebugOutput::getInstance()->printChannelPriority(eDebugChannelGameObjects, ePriorityWarning,
                                                         L"No object class is registered for %s definitions.\n",
                                                         typeNames[type].c_str());
        return nullptr;
    }
    GameObject* object = classes[type].create();
    // The copy function casts a template to its class without checking, so objectType has to name
    // the class that create just built.
    object->objectType = static_cast<eObjectType>(type);
    registerTemplate(object);
    return object;
}

void GameObjectSystem::registerTemplate(GameObject* object) {
    object->services = &services;
    templateList.addGameObject(object);
}

// The copy comes from the class's copy constructor. With addToUnplaced false no list holds it, and
// the caller has to file or delete it.
GameObject* GameObjectSystem::createGameObject(const std::wstring& name, bool addToUnplaced) {
    GameObject* templateObject = findTemplate(name);
    if (!templateObject)
        return nullptr;
    int type = templateObject->objectType;
    if (type < 0 || type >= eObjectTypeMax || !classes[type].copy) {
        DebugOutput::getInstance()->printChannelPriority(
            eDebugChannelGameObjects, ePriorityWarning,
            L"WARNING: createGameObject called with an invalid object type!\n");
        return nullptr;
    }
    GameObject* object = classes[type].copy(*templateObject);
    if (addToUnplaced)
        unplacedList.addGameObject(object);
    return object;
}

GameObject* GameObjectSystem::findTemplate(const std::wstring& name) const {
    if (GameObject* found = templateList.findByName(name))
        return found;
    // A manifest can leave definitions unread, so a name that is not found is reported only when
    // no manifest is used.
    if (!usesManifest()) {
        DebugOutput::getInstance()->printChannelPriority(eDebugChannelGameObjects, ePriorityWarning,
                                                         L"GameObject %s searched for, but not found!\n", name.c_str());
    }
    return nullptr;
}

int GameObjectSystem::getTemplateStackCount(const std::wstring& name) const {
    GameObject* found = templateList.findByName(name);
    return found ? found->stackCount : 0;
}

GameObject* GameObjectSystem::findPlaceableMaterialByMaterial(uint8_t materialIndex) const {
    for (GameObject* object : templateList.getObjects()) {
        if (object->objectType != eObjectTypePlaceableMaterial)
            continue;
        const auto* carrier = dynamic_cast<const IMaterialCarrier*>(object);
        if (carrier && carrier->getMaterialIndex() == materialIndex)
            return object;
    }
    return nullptr;
}

void GameObjectSystem::addToWorld(GameObject* object, bool addToTerrain, bool announce) {
    if (!object)
        return;
    // The object leaves unplacedList before worldList takes it; in both lists it would be deleted
    // twice by the destructor.
    unplacedList.removeGameObject(object, false);
    worldList.addGameObject(object);
    if (object->hasAmbientSound())
        ambientSoundList.addGameObject(object);
    // The CellObjects methods below pass false here, so filing a cell's object does not call back
    // into the terrain.
    if (addToTerrain)
        services.getTerrain().addPlacedObject(object, announce);
}

void GameObjectSystem::removeFromWorld(GameObject* object, bool deleteObject, bool removeFromTerrain, bool announce) {
    if (!object)
        return;
    // The terrain and the sound list let go while the object still exists; a deletion has to come
    // last.
    if (removeFromTerrain)
        services.getTerrain().removePlacedObject(object, announce);
    if (object->hasAmbientSound() && ambientSoundList.isListed(object))
        ambientSoundList.removeGameObject(object, false);
    // An object that is not in the world list is taken to be in the held list.
    GameObjectContainer& from = worldList.isListed(object) ? worldList : heldList;
    if (deleteObject) {
        from.removeGameObject(object, true);
    } else {
        // unplacedList becomes the owner, so the object is still deleted with the system if
        // nothing places or discards it.
        from.removeGameObject(object, false);
        unplacedList.addGameObject(object);
    }
}

void GameObjectSystem::draw() {
    worldList.draw();
    heldList.draw();
}

void GameObjectSystem::drawShadow(const ShadowPassParams* params) {
    worldList.drawShadow(params);
    heldList.drawShadow(params);
}

double computePlacementKey(GameObject* object) {
    if (!object)
        return 0.0;
    glm::dvec3 p = object->getPosition(true);
    glm::quat q = object->getRotation();
    // Position (10, 2, 3) with the unrotated quaternion (0, 0, 0, 1) gives 10 - 3 + 2 - 0 - 0 + 0
    // - 1 = 8. Keys are compared exactly, and regrouping the terms could change the last bits, so
    // their order has to stay.
    return p.x - p.z + p.y - double(q.x) - double(q.y) + double(q.z) - double(q.w);
}

// ---------------------------------------------------------------- cell objects

namespace {

GameObjectWithPhysics* withPhysics(GameObject* object) {
    return dynamic_cast<GameObjectWithPhysics*>(object);
}

glm::dvec3 toVec(const double p[3]) {
    return glm::dvec3(p[0], p[1], p[2]);
}

glm::dvec3 toVec(const Pallidor::Common::Vector3d& p) {
    return glm::dvec3(p.x, p.y, p.z);
}

// Builds the body at the point; an object without physics is only positioned.
void placeObject(GameObject* object, const glm::dvec3& point, bool silent, bool exact) {
    if (GameObjectWithPhysics* body = withPhysics(object))
        body->placeAt(point, silent, exact);
    else
        object->setPosition(point, false);
}

}  // namespace

GameObject* GameObjectSystem::createGameObject(const std::wstring& name) {
    return createGameObject(name, true);
}

bool GameObjectSystem::hasModel(GameObject* object) {
    return object && object->model;
}

void GameObjectSystem::getScaleRange(GameObject* object, float& minScale, float& maxScale) {
    // Definitions give one scale: the range is that value.
    minScale = maxScale = object ? object->getScale() : 1.0f;
}

bool GameObjectSystem::getBodyBounds(GameObject* object, Box& box) {
    GameObjectWithPhysics* body = withPhysics(object);
    glm::dvec3 low, high;
    if (!body || !body->getBodyBounds(low, high))
        return false;
    for (int k = 0; k < 3; ++k) {
        box.low[k] = low[k];
        box.high[k] = high[k];
    }
    return true;
}

// Replaces the scale rather than multiplying it. It has to come before placeAt, which sizes the
// collision shape by the scale it finds.
void GameObjectSystem::setScale(GameObject* object, float value) {
    object->scale(value, false);
}

void GameObjectSystem::rotateBy(GameObject* object, const float axis[3], float angle) {
    object->rotateBy(glm::vec3(axis[0], axis[1], axis[2]), angle);
}

// Passes exact as false, so an object with physics takes its offset from the centre of its hull;
// createFromRecord passes true and leaves the offset alone.
void GameObjectSystem::placeAt(GameObject* object, const double position[3]) {
    placeObject(object, toVec(position), true, false);
}

void GameObjectSystem::deactivatePhysics(GameObject* object) {
    if (GameObjectWithPhysics* body = withPhysics(object))
        body->makeStatic();
}

void GameObjectSystem::discardUnplaced(GameObject* object) {
    if (GameObjectWithPhysics* body = withPhysics(object))
        body->destroyRigidBody(true);
    // A copy made with addToUnplaced false is in no list and is deleted directly.
    if (unplacedList.isListed(object))
        unplacedList.removeGameObject(object, true);
    else
        delete object;
}

void GameObjectSystem::fileInWorld(GameObject* object, cellKey key) {
    object->homeCellKey = key;
    addToWorld(object, false, false);
}

GameObject* GameObjectSystem::createFromRecord(const std::wstring& typeName,
                                               const Pallidor::Common::AddedGameObject& record, Arrival arrival) {
    GameObject* object = createGameObject(typeName, true);
    if (!object)
        return nullptr;
    const glm::quat rotation = quatXYZW(record.rotation.x, record.rotation.y, record.rotation.z, record.rotation.w);
    GameObjectWithPhysics* body = withPhysics(object);
    // Both arrivals set the scale before the body is built, because the collision shape is sized
    // by it. A stored object also gets its rotation first and, with activePhysics off, ends as a
    // static body. Any other arrival is placed and then turned, so its body has to be synchronised
    // afterwards, and it keeps the physics setting of its template.
    if (arrival == Arrival::Stored) {
        object->placementKey = record.placementKey;
        object->scale(record.scale, false);
        object->setRotation(rotation);
        if (body)
            body->activePhysics = false;
        placeObject(object, toVec(record.position), true, true);
    } else {
        object->scale(record.scale, false);
        object->placementKey = record.placementKey;
        placeObject(object, toVec(record.position), false, true);
        object->setRotation(rotation);
        if (body)
            body->syncBodyTransform();
    }
    addToWorld(object, false, false);
    return object;
}

bool GameObjectSystem::hasObjectAt(const double position[3]) {
    return worldList.hasObjectAt(toVec(position));
}

GameObject* GameObjectSystem::findByPlacementKey(double placementKey, const std::wstring& typeName) {
    return worldList.findByPlacementKey(placementKey, typeName);
}

GameObject* GameObjectSystem::findByPosition(const double position[3], const std::wstring& typeName) {
    return worldList.findByPosition(toVec(position), typeName);
}

void GameObjectSystem::destroyObject(GameObject* object, bool silent) {
    if (!object)
        return;
    // Taking the body down here passes on the caller's silent value, where the destructor would
    // pass true. After removeFromWorld the pointer is no longer valid.
    if (GameObjectWithPhysics* body = withPhysics(object))
        body->destroyRigidBody(silent);
    removeFromWorld(object, true, false, false);
}

void GameObjectSystem::clearAimingHit() {
    services.getPhysics().clearAim();
}

std::wstring GameObjectSystem::getName(GameObject* object) {
    return object->name;
}

cellKey GameObjectSystem::getCellKey(GameObject* object) {
    return object->homeCellKey;
}

void GameObjectSystem::setCellKey(GameObject* object, cellKey key) {
    object->homeCellKey = key;
}

void GameObjectSystem::describe(GameObject* object, Pallidor::Common::AddedGameObject& record) {
    const glm::dvec3 p = object->getPosition(true);
    const glm::quat q = object->getRotation();
    record.position = {p.x, p.y, p.z};
    record.rotation = {q.x, q.y, q.z, q.w};
    record.scale = object->getScale();
    // The stored key is copied, not worked out anew; after a move it matches the position only
    // once computePlacementKey has run.
    record.placementKey = object->placementKey;
}

double GameObjectSystem::computePlacementKey(GameObject* object) {
    // The leading :: picks the free function; without it the method would call itself without end.
    // Storing the key lets describe pass it on.
    object->placementKey = ::computePlacementKey(object);
    return object->placementKey;
}

/*
 * Reads cloud files into CloudType objects and turns their looks and texture paths into the small
 * indices the shaders use. load empties the tables and hands each parsed file to readFile, which
 * collects one Variant per texture line and then builds kinds and meshes from them. textureIndexOf
 * and kindIndexOf give back an existing entry when it matches, so equal looks share a slot across
 * files. Slot 0 of both tables is filled by clear before a file is read, because a full kind table
 * falls back on it.
 */
#include "environment/CloudLibrary.h"

#include <filesystem>

#include "core/ContentManager.h"
#include "core/DataFile.h"
#include "core/DebugOutput.h"
#include "core/EngineGlobals.h"
#include "core/FileSystem.h"
#include "core/GameConfig.h"
#include "core/StringUtils.h"
#include "core/KeyTable.h"
#include "environment/CloudShape.h"

namespace {
constexpr int kUnknownChannel = 20;  // the log shows it as "Unknown"

// Without a game config the relative path is returned as it stands.
std::wstring assetPath(const std::wstring& relative) {
    const GameConfig* config = EngineGlobals::getInstance()->gameConfig;
    return config ? config->getAssetPath(relative) : relative;
}
}

CloudLibrary::CloudLibrary() {
    clear();
}

// Gives back one reference per successful shared load: a shape that two types name is listed twice
// and released twice. Shapes in ownShapes are freed by their unique_ptr.
CloudLibrary::~CloudLibrary() {
    ContentManager* content = EngineGlobals::getInstance()->contentManager;
    for (CloudShape* shape : sharedShapes)
        if (content)
            content->release(shape);
}

void CloudLibrary::clear() {
    types.clear();
    kinds.assign(1, CloudKindRecord{});
    textureFiles.assign(1, assetPath(L"Sky/nullCloud.tga"));
}

const CloudType* CloudLibrary::findType(const std::wstring& name) const {
    for (const auto& t : types)
        if (t->name == name)
            return t.get();
    return nullptr;
}

bool CloudLibrary::load(const std::wstring& given) {
    clear();  // the null cloud resolves through the folders of now
    const std::wstring folder = given.empty() ? assetPath(L"Sky/CloudData") : given;
    std::error_code ec;
    // With the error code a missing folder is a plain false here; the overload without it could
    // throw.
    if (!std::filesystem::is_directory(folder, ec))
        return true;
    for (const auto& file : FileSystem::listFilesInSubfolders(folder)) {
        DataFile data;
        if (!data.load(file.wstring()) || !data.root) {
            DebugOutput::getInstance()->printChannelPriority(
                eDebugChannelParsing, ePrioritySevere, L"Failed to successfully parse %s\n", file.wstring().c_str());
            return false;
        }
        readFile(file.wstring(), *data.root);
    }
    return true;
}

CloudShape* CloudLibrary::loadShape(const std::wstring& relative) {
    if (ContentManager* content = EngineGlobals::getInstance()->contentManager) {
        CloudShape* shape = content->load<CloudShape>(toNarrow(relative), true);
        if (shape)
            sharedShapes.push_back(shape);
        return shape;
    }
    const std::wstring path = assetPath(relative);
    std::error_code ec;
    // A missing file gives null, and CloudSystem::spawn passes over a type without a shape.
    if (!std::filesystem::is_regular_file(path, ec))
        return nullptr;
    auto shape = std::make_unique<CloudShape>();
    shape->load(toNarrow(path));
    ownShapes.push_back(std::move(shape));
    return ownShapes.back().get();
}

void CloudLibrary::readFile(const std::wstring& path, DataBlock& block) {
    // The type is added before the file's sections are checked, so a file without Meshes still
    // leaves a named type with no meshes.
    types.push_back(std::make_unique<CloudType>());
    CloudType& type = *types.back();
    type.name = block.name;
    variants.clear();
    block.stringCallback = [this, &type](const std::wstring& key, const std::wstring& value) {
        if (key == L"model")
            type.shape = loadShape(value);
    };
    block.process();
    block.stringCallback = nullptr;

    DebugOutput* log = DebugOutput::getInstance();
    DataBlock* meshes = block.findChild(L"Meshes");
    if (!meshes) {
        log->printChannelPriority(kUnknownChannel, ePriorityError, L"Missing Meshes section in cloud shape file %s.\n",
                                  path.c_str());
        return;
    }
    for (auto& mesh : meshes->children) {
        parsing.name = mesh->name;
        mesh->numberCallback = [this](const std::wstring& key, double value) {
            static const KeyRow<Variant, float> motion[] = {
                {L"scale", &Variant::scale},
                {L"rotation speed", &Variant::rotationSpeed},
                {L"speed", &Variant::speed},
            };
            // The table takes the float fields. Density is an integer, so it is handled apart and
            // its fraction cut: 12.9 becomes 12.
            if (!assignByKey(parsing, motion, key, value) && key == L"density")
                parsing.density = int32_t(value);
        };
        mesh->process();
        mesh->numberCallback = nullptr;
        DataBlock* textures = mesh->findChild(L"Textures");
        if (!textures) {
            log->printChannelPriority(kUnknownChannel, ePriorityError,
                                      L"Missing texture section in cloud shape file %s.\n", path.c_str());
            // The numbers of this block are already in parsing and can still pass on to the next
            // block.
            continue;
        }
        // Each line stores a copy of parsing, so three texture lines give three variants that
        // differ only in their texture.
        textures->lineCallback = [this](const std::wstring& line) {
            parsing.texture = line;
            variants.push_back(parsing);
        };
        textures->process();
        textures->lineCallback = nullptr;
    }

    // Two different textures on a mesh "a" of a first file, with no other looks, become kinds 1
    // and 2, and "a" gets the list {1, 2}. The same texture given twice puts one kind in the list
    // twice, so spawn picks it more often.
    for (const Variant& v : variants) {
        CloudKindRecord kind;
        kind.rotationSpeed = v.rotationSpeed;
        kind.textureIndex = int32_t(textureIndexOf(v.texture));
        kind.scale[0] = kind.scale[1] = kind.scale[2] = v.scale;
        const uint32_t k = kindIndexOf(kind);
        CloudMesh* same = nullptr;
        for (CloudMesh& m : type.meshes)
            if (m.name == v.name)
                same = &m;
        if (same)
            same->kinds.push_back(k);  // density and speed stay the first block's
        else
            type.meshes.push_back({v.name, v.density, v.speed, {k}});
    }
}

// Compares resolved paths. Kinds store the returned index as their slice, so entries must keep
// their place.
uint32_t CloudLibrary::textureIndexOf(const std::wstring& texture) {
    const std::wstring path = assetPath(texture);
    for (size_t i = 0; i < textureFiles.size(); ++i)
        if (textureFiles[i] == path)
            return uint32_t(i);
    textureFiles.push_back(path);
    return uint32_t(textureFiles.size() - 1);
}

// The search comes before the size check, so a known look is still found in a full table. The null
// kind counts towards the 128, which leaves room for 127 others.
uint32_t CloudLibrary::kindIndexOf(const CloudKindRecord& kind) {
    for (size_t i = 0; i < kinds.size(); ++i)
        if (kinds[i] == kind)
            return uint32_t(i);
    // The GPU table holds kMaxKinds looks: a further one takes the null kind.
    if (kinds.size() >= kMaxKinds) {
        // The flag holds the log to a single message however many looks are refused.
        if (!kindsFull)
            DebugOutput::getInstance()->printChannelPriority(
                kUnknownChannel, ePriorityError, L"More than %d cloud particle kinds: the rest draw nothing.\n",
                int(kMaxKinds));
        kindsFull = true;
        return 0;
    }
    kinds.push_back(kind);
    return uint32_t(kinds.size() - 1);
}

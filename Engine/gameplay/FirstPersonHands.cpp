/*
 * Reads the definition of the first-person hands and applies it to a morph model. parseBlock
 * drives the work: its pass over the keys loads the model through parseString, the texture
 * children then add their textures to that model, and the rig definition and texture arrays come
 * last. When no model could be loaded, the later steps do nothing and parsing still finishes.
 */
#include "gameplay/FirstPersonHands.h"
#include "core/DataBlock.h"
#include "core/EngineGlobals.h"
#include "core/GameConfig.h"
#include "core/NumberConversion.h"
#include "core/StringUtils.h"
#include "core/KeyTable.h"
#include "gameplay/GameplayServices.h"
#include "gameplay/IAnimatedObjectModel.h"
#include "gameplay/IModelLoader.h"
#include "gameplay/IModelTextures.h"
#include "gameplay/IObjectModel.h"
#include <algorithm>

// The copy points at the same morph model as its source. currentTextureBlock is not copied and
// starts null, since it only has meaning while parseBlock runs.
FirstPersonHands::FirstPersonHands(const FirstPersonHands& other)
    : GameObjectNoPhysics(other),
      morphModel(other.morphModel),
      handOffset(other.handOffset),
      rotationOffset(other.rotationOffset) {}

void FirstPersonHands::parseBlock(DataBlock& block) {
    block.lineCallback = [this](const std::wstring& line) { parseLine(line); };
    block.stringCallback = [this](const std::wstring& k, const std::wstring& v) { parseString(k, v); };
    block.numberCallback = [this](const std::wstring& k, double v) { parseNumber(k, v); };
    block.vec3Callback = [this](const std::wstring& k, float x, float y, float z) { parseVector3(k, x, y, z); };
    block.vec4Callback = nullptr;
    block.process();
    for (const wchar_t* textureName : {L"Diffuse", L"Specular", L"Glow", L"Normal"}) {
        if (DataBlock* texture = block.findChild(textureName)) {
            // Must be set before process(): parseTextureEntry receives just a key and a value, and
            // learns the texture kind from this block.
            currentTextureBlock = texture;
            texture->stringCallback = [this](const std::wstring& k, const std::wstring& v) { parseTextureEntry(k, v); };
            texture->process();
        }
    }
    currentTextureBlock = nullptr;
    DataBlock* modelBlock = block.findChild(L"Model");
    if (modelBlock && morphModel) {
        if (IAnimatedObjectModel* rig = getRig())
            rig->loadDefinition(*modelBlock);
        // Comes after the loop above so that the arrays include the textures it added; it runs
        // even when the model has no rig.
        morphModel->buildTextureArrays();
    }
}

void FirstPersonHands::parseString(const std::wstring& key, const std::wstring& value) {
    if (key == L"name") {
        name = value;
    } else if (key == L"model") {
        modelPath = value;
        IModelLoader* loader = services ? services->models : nullptr;
        // Without a loader this becomes null, which the later steps check for.
        morphModel = loader ? loader->loadMorphModel(toNarrow(value)) : nullptr;
        // The base class works through this pointer, so both must name the same model.
        model = morphModel;
    }
}

void FirstPersonHands::parseNumber(const std::wstring& key, double value) {
    static const KeyRow<FirstPersonHands, int32_t> grid[] = {
        {L"gridSizeX", &FirstPersonHands::gridSizeX},
        {L"gridSizeY", &FirstPersonHands::gridSizeY},
    };
    // The scale key is tested only when the grid table did not take the key.
    if (!assignByKey(*this, grid, key, truncToInt32(value)) && key == L"scale")
        scaleFactor = baseScale = float(value);
}

// Rotation Offset is written in degrees and kept in radians: 90 becomes about 1.5708.
void FirstPersonHands::parseVector3(const std::wstring& key, float x, float y, float z) {
    if (key == L"Offset")
        renderOffset = handOffset = glm::vec3(x, y, z);
    else if (key == L"Rotation Offset")
        rotationOffset = glm::vec3(x, y, z) * 0.017453292f;
}

void FirstPersonHands::parseTextureEntry(const std::wstring& key, const std::wstring& value) {
    auto* textured = dynamic_cast<IModelTextures*>(morphModel);
    if (!textured || !currentTextureBlock)
        return;
    const GameConfig* config = globals ? globals->gameConfig : nullptr;
    const wchar_t* names[] = {L"Diffuse", L"Specular", L"Glow", L"Normal"};
    // The index in names is the type number, so a Glow block gives 2. The order of the list
    // therefore matters to addTexture.
    int type = int(std::find(std::begin(names), std::end(names), currentTextureBlock->name) - std::begin(names));
    textured->addTexture(config ? config->getAssetPath(value) : value, type, key);
}

// Null when there is no model and also when the model is not an animated one, so callers have to
// check.
IAnimatedObjectModel* FirstPersonHands::getRig() const {
    return dynamic_cast<IAnimatedObjectModel*>(morphModel);
}

void FirstPersonHands::setPaletteBlend(float value) {
    IAnimatedObjectModel* rig = getRig();
    if (!rig)
        return;
    rig->setPaletteBlend(value);
}

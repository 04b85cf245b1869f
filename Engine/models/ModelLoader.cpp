/*
 * Builds a model on the heap from a path or from another model, and hands out a loaded one only if
 * its own isValid check passes; a rejected model is deleted and the caller gets null. The loader's
 * content manager goes to the constructor of each loaded model and also serves loadTexture.
 */
#include "models/ModelLoader.h"
#include "models/AnimatedModel.h"
#include "models/Model.h"
#include "models/MorphModel.h"
#include "core/ContentManager.h"
#include "render/Texture.h"

IObjectModel* ModelLoader::loadStaticModel(const std::string& path) {
    auto* model = new Model(path, content);
    if (model->isValid())
        return model;
    delete model;
    return nullptr;
}

IObjectModel* ModelLoader::loadAnimatedModel(const std::string& path) {
    auto* model = new AnimatedModel(path, content);
    if (model->isValid())
        return model;
    delete model;
    return nullptr;
}

IObjectModel* ModelLoader::loadMorphModel(const std::string& path) {
    auto* model = new MorphModel(path, content);
    if (model->isValid())
        return model;
    delete model;
    return nullptr;
}

// The copy keeps the source's concrete type, found by trying one cast after another. A model of
// none of the three kinds gives null.
IObjectModel* ModelLoader::copyModel(const IObjectModel& model) {
    if (auto* s = dynamic_cast<const Model*>(&model))
        return new Model(*s);
    if (auto* m = dynamic_cast<const MorphModel*>(&model)) {
        auto* copy = new MorphModel(*m);
        if (copy->isValid())
            return copy;
        delete copy;
        return nullptr;
    }
    if (auto* a = dynamic_cast<const AnimatedModel*>(&model)) {
        auto* copy = new AnimatedModel(*a);
        if (copy->isValid())
            return copy;
        delete copy;
    }
    return nullptr;
}

// Without a content manager this answers false before trying to load.
bool ModelLoader::loadTexture(const std::string& path) {
    return content && content->load<Texture>(path) != nullptr;
}

#pragma once
#include <string>

#include "gameplay/IModelLoader.h"

class ContentManager;
// Makes the models object definitions name. Each call gives a new model the
// caller owns, or null when the file gives no valid model.
class ModelLoader : public IModelLoader {
public:
    explicit ModelLoader(ContentManager* content = nullptr) : content(content) {}

    IObjectModel* loadStaticModel(const std::string& path) override;
    IObjectModel* loadAnimatedModel(const std::string& path) override;
    IObjectModel* loadMorphModel(const std::string& path) override;
    IObjectModel* copyModel(const IObjectModel& model) override;
    bool loadTexture(const std::string& path) override;

private:
    ContentManager* content;
};

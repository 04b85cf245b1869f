#pragma once
#include <string>

class ContentManager;
class IObjectModel;

// Makes the models object definitions name. Each call gives a new model the
// caller owns, or null when the file gives no valid model. Morph requests get
// a skinned model without blend shapes until morph meshes are drawn.
class ModelLoader {
public:
    explicit ModelLoader(ContentManager* content = nullptr) : content(content) {}
    virtual ~ModelLoader() = default;

    IObjectModel* loadStaticModel(const std::string& path);
    IObjectModel* loadAnimatedModel(const std::string& path);
    IObjectModel* loadMorphModel(const std::string& path);
    IObjectModel* copyModel(const IObjectModel& model);

private:
    ContentManager* content;
};

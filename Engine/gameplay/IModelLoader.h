#pragma once
#include <string>

class IObjectModel;

// Makes the models object definitions name. Each call gives a new model the
// caller owns, or null when the file does not give a valid model (the
// loader has then already released what it made).
class IModelLoader {
public:
    virtual ~IModelLoader() = default;
    virtual IObjectModel* loadStaticModel(const std::string& path) = 0;
    virtual IObjectModel* loadAnimatedModel(const std::string& path) = 0;
    virtual IObjectModel* loadMorphModel(const std::string& path) = 0;
    // A new model sharing the data of an existing one (a character's copy).
    virtual IObjectModel* copyModel(const IObjectModel& model) = 0;
    // Loads a texture a definition names into the shared content (the
    // models that use it find it there); false when it cannot be loaded.
    virtual bool loadTexture(const std::string& path) = 0;
};

#pragma once
#include <glm/vec3.hpp>
#include <string>

class btConvexHullShape;
class btBvhTriangleMeshShape;

enum eModelKind : int { eModelKindStatic = 0, eModelKindAnimated = 1, eModelKindMorph = 2 };

struct ModelBounds {
    glm::vec3 center{0.0f};
    glm::vec3 halfExtents{0.0f};
    float radius = 0.0f;
};

// What game objects, their containers and the physics objects need of a
// model. The model subsystem's kinds implement it; tests use fakes.
class IObjectModel {
public:
    virtual ~IObjectModel() = default;
    virtual void update() = 0;
    virtual void buildTextureArrays() = 0;
    virtual eModelKind getModelKind() const = 0;
    virtual std::wstring getPath() const = 0;
    // Shapes stay owned by the model (its shared data).
    virtual btConvexHullShape* getCollisionHull() const = 0;
    virtual btBvhTriangleMeshShape* getCollisionMesh() const = 0;
    // Offset of a named attachment point in model space.
    virtual glm::vec3 getAttachmentPoint(const std::wstring& name) const = 0;
    virtual ModelBounds getBounds() const = 0;
};

#pragma once
#include <glm/vec3.hpp>
#include <vector>

#include "core/System.h"
#include "render/D3DObject.h"
#include "render/IDebugLines.h"
#include "render/VertexBuffer.h"

class BaseCamera;
class Shader;

// Collects debug line segments during a frame, culled and stored relative
// to the camera, and draws them as one line list.
class LineRenderer : public IDebugLines, public D3DObject, public System {
public:
    static constexpr float kCullRadius = 3.0f;

    ~LineRenderer() override;
    void initialize();
    // World positions; the camera is the current one of EngineGlobals.
    void addLine(const glm::dvec3& start, const glm::dvec3& end) override;
    void setMaxLineDistance(float distance) override { maxLineDistance = distance; }
    // Uploads and draws the queued points, then empties the list; returns
    // the number of vertices drawn.
    uint32_t draw();

    float maxLineDistance = 0.0f;  // 0: no limit
    const std::vector<glm::vec3>& queued() const { return points; }
    uint32_t bufferCapacity() const { return vertices.getCount(); }

private:
    std::vector<glm::vec3> points;
    VertexBuffer<glm::vec3> vertices;
    Shader* shader = nullptr;
    uint32_t capacity = 0;
};

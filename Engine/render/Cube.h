#pragma once
#include <glm/vec3.hpp>

#include "core/Content.h"
#include "render/IndexBuffer.h"
#include "render/VertexBuffer.h"

struct Vertex_3P {
    glm::vec3 position;
};

// The unit cube's 12 edges as a line list (ContentManager::load<Cube>).
class Cube : public Content {
public:
    static constexpr bool kTestExistence = false;  // a generated shape
    int loadFromFile(const std::string& path, bool& loadedFlag, int64_t& fileTime) override;
    void unload() override {}

    VertexBuffer<Vertex_3P> vertices;
    IndexBuffer indices;
};

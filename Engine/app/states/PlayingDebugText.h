#pragma once
#include <cstdint>
#include <glm/vec3.hpp>
#include <string>
#include <vector>

// The lines of the playing state's debug text (F3 on screen, or once a
// second in the log) from what the frame measured. Names come from content
// and are always arguments of the line's format.
class PlayingDebugText {
public:
    struct BiomeShare {
        int percent = 100;
        std::wstring name, detail;
    };
    struct Snapshot {
        glm::dvec3 camera{0.0};
        float pitch = 0.0f, yaw = 0.0f;
        std::wstring ambient;
        uint32_t seed = 0;
        float fps = 0.0f;
        int32_t netIn = 0;

        glm::dvec3 hitPosition{0.0};
        glm::ivec3 hitCell{0}, hitBlock{0};
        glm::vec3 hitNormal{0.0f};
        int32_t placedObjects = 0, unplacedObjects = 0;
        // Horizontal distance from the world centre beyond the survival limit.
        bool outOfRange = false;

        bool aimedAtObject = false;
        std::wstring aimedName;
        glm::dvec3 aimedPosition{0.0};

        std::vector<BiomeShare> biomes;  // one or two
        int32_t sceneSize = 0, requested = 0, completed = 0, drawnCells = 0, drawnTriangles = 0;
        int32_t morphModels = 0, instanceVertices = 0, submeshMorphs = 0, morphedVertices = 0;
    };

    // Lines 1 to 4, then a fifth naming the aimed object when there is one.
    static std::vector<std::wstring> lines(const Snapshot& s);
    // The cell of a world position: each coordinate / 32, toward zero.
    static glm::ivec3 cellOf(const glm::dvec3& position);
};

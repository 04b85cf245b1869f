#pragma once
#include <array>
#include <cstdint>
#include <glm/mat4x4.hpp>
#include <map>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <string>
#include <vector>

// What the importer reads of an FBX scene, after triangulation: the node
// tree, meshes, skins, blend shapes and animation curves. The FBX reader
// fills it from a file; tests build scenes by hand.
struct FbxSceneFacts {
    enum Attribute { kNone = 0, kSkeleton = 3, kMesh = 4 };
    // Curve slots of a node, in the importer's order.
    enum CurveSlot { kRotX, kRotY, kRotZ, kPosX, kPosY, kPosZ, kScaleX, kScaleY, kScaleZ, kCurveSlots };

    struct Curve {
        std::vector<double> times;  // seconds
        std::vector<float> values;
    };
    struct Node {
        std::string name;
        int32_t parent = -1;
        std::vector<int32_t> children;
        Attribute attribute = kNone;
        bool skeletonRoot = false;
        bool visibilityValid = true;
        double visibility = 1.0;
        glm::dvec3 translation{0.0}, rotation{0.0}, scaling{1.0};  // rotation in degrees
        int32_t mesh = -1;
        // By animation layer (scene-wide number) with curves, the curve per
        // slot or -1. Sparse: layers without curves take no room.
        std::map<size_t, std::array<int32_t, kCurveSlots>> curves;
        std::array<int32_t, kCurveSlots>& slots(size_t layer);
    };
    struct Cluster {
        int32_t linkNode = -1;
        glm::dmat4 transform{1.0}, transformLink{1.0};
        std::vector<int32_t> indices;
        std::vector<double> weights;
    };
    struct BlendChannel {
        std::vector<std::string> targetNames;
        std::vector<double> fullWeights;         // percent
        std::map<size_t, int32_t> deformCurves;  // by layer: the DeformPercent curve
    };
    struct Mesh {
        int32_t node = -1;
        std::vector<glm::dvec3> controlPoints;
        // Triangles: three polygon vertices each.
        std::vector<int32_t> polygonVertices;   // control point per corner
        std::vector<glm::dvec3> cornerNormals;  // per corner, or empty
        std::vector<int32_t> cornerUvIndices;   // per corner, -1 without an indexed UV element
        std::vector<glm::dvec2> uvs;
        bool materialByPolygon = false;
        std::vector<int32_t> polygonMaterials;  // per triangle when by polygon
        std::vector<std::vector<Cluster>> skins;
        std::vector<std::vector<BlendChannel>> blendShapes;

        size_t polygonCount() const { return polygonVertices.size() / 3; }
    };
    struct Layer {
        std::string name;
    };
    struct Stack {
        std::string name;
        std::vector<int32_t> layers;  // scene-wide layer numbers
    };

    std::vector<Node> nodes;   // node 0 is the root
    std::vector<Mesh> meshes;  // in geometry order
    std::vector<Curve> curves;
    std::vector<Layer> layers;
    std::vector<Stack> stacks;

    FbxSceneFacts() {
        nodes.emplace_back();
        nodes.back().name = "RootNode";
    }
    int32_t addNode(const std::string& name, int32_t parent, Attribute attribute);
    int32_t findNode(const std::string& name) const;
    bool isVisible(int32_t node) const;
    // The curve of a node's slot in a layer, or null.
    const Curve* curve(int32_t node, size_t layer, CurveSlot slot) const;
};

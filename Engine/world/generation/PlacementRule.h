#pragma once
#include "core/System.h"
#include <boost/random/mersenne_twister.hpp>
#include <cstdint>
#include <string>
#include <vector>

class DataBlock;
class TerrainGenerator;

// One member of an object cluster; the vertical offset is always 0.
struct ObjectCluster {
    std::wstring object;
    float offset[3] = {0.0f, 0.0f, 0.0f};
    float minScale = 0.0f;
    float maxScale = 0.0f;
    int32_t minDepth = 0;
    int32_t maxDepth = 0;
};

// How a biome scatters game objects (one object or a cluster) over the
// surface of a new cell.
class PlacementRule : public System {
public:
    PlacementRule();
    ~PlacementRule() override;
    PlacementRule(const PlacementRule&) = delete;
    PlacementRule& operator=(const PlacementRule&) = delete;

    virtual void initialize(TerrainGenerator* generator) {}
    virtual void parseBlock(DataBlock* block);
    virtual void parseString(const std::wstring& key, const std::wstring& value);
    virtual void parseNumber(const std::wstring& key, double value);
    virtual void parseClusterOffset(const std::wstring& key, float x, float y, float z);
    virtual void parseClusterNumber(const std::wstring& key, double value);

    // depth is the voxel's depth below its column's surface.
    bool isEligible(int depth) const { return minDepth <= depth && depth <= maxDepth; }
    bool hasObjects() const { return !object.empty() || !clusters.empty(); }
    // One uniform draw in [0, 1) from the cell's generator against weight / 2048.
    bool fires(boost::random::mt19937& random) const;

    // A uniform float in [lo, hi) as the placement draws take it.
    static float uniformFloat(boost::random::mt19937& random, float lo, float hi);

    std::wstring name;
    float weight = 0.0f;
    std::wstring object;
    std::vector<ObjectCluster> clusters;
    float minScale = 0.0f;
    float maxScale = 0.0f;
    int32_t minDepth = 0;
    int32_t maxDepth = 0;

private:
    ObjectCluster* currentCluster = nullptr;
};

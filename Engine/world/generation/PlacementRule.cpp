/*
 * Fills a rule from its data block and makes the random decisions taken from it. parseBlock hands
 * the block's keys to the rule first, and only a rule that names no single object goes on to read
 * clusters. While a cluster's child block is processed, currentCluster points at the entry being
 * built, and the cluster handlers write through it. The random helpers advance the caller's
 * generator, so the order of calls decides what a given seed produces.
 */
#include "world/generation/PlacementRule.h"
#include "world/generation/GenerationValues.h"
#include "core/DataBlock.h"
#include "core/KeyTable.h"
#include <boost/random/uniform_real_distribution.hpp>

PlacementRule::PlacementRule() = default;
PlacementRule::~PlacementRule() = default;

void PlacementRule::parseBlock(DataBlock* block) {
    if (!block)
        return;
    // Has to come before the test of object, which the keys fill. A rule with both an object and
    // an ObjectCluster list therefore keeps the object and leaves clusters empty.
    processKeys(*block, *this);
    if (!object.empty())
        return;
    DataBlock* list = block->findChild(L"ObjectCluster");
    if (!list)
        return;
    for (const auto& child : list->children) {
        ObjectCluster entry;
        entry.object = child->name;
        // Points at a local, so it is valid only while child->process() runs the callbacks. It is
        // cleared before the entry is moved into clusters, and with null the cluster handlers
        // ignore their input.
        currentCluster = &entry;
        child->vec3Callback = [this](const std::wstring& k, float x, float y, float z) {
            parseClusterOffset(k, x, y, z);
        };
        child->numberCallback = [this](const std::wstring& k, double v) { parseClusterNumber(k, v); };
        child->process();
        currentCluster = nullptr;
        clusters.push_back(std::move(entry));
    }
}

void PlacementRule::parseString(const std::wstring& key, const std::wstring& value) {
    static const KeyRow<PlacementRule, std::wstring> names[] = {
        {L"name", &PlacementRule::name},
        {L"object", &PlacementRule::object},
    };
    assignByKey(*this, names, key, value);
}

void PlacementRule::parseNumber(const std::wstring& key, double value) {
    static const KeyRow<PlacementRule, float> scales[] = {
        {L"weight", &PlacementRule::weight},
        {L"minScale", &PlacementRule::minScale},
        {L"maxScale", &PlacementRule::maxScale},
    };
    static const KeyRow<PlacementRule, int32_t> depths[] = {
        {L"minDepth", &PlacementRule::minDepth},
        {L"maxDepth", &PlacementRule::maxDepth},
    };
    // The float keys are tried first; only a key that is none of them is truncated and tried as a
    // depth.
    if (!assignByKey(*this, scales, key, value))
        assignByKey(*this, depths, key, truncToInt32(value));
}

void PlacementRule::parseClusterOffset(const std::wstring& key, float x, float y, float z) {
    if (!currentCluster || key != L"offset")
        return;
    currentCluster->offset[0] = x;
    currentCluster->offset[1] = 0.0f;  // clusters follow the surface
    currentCluster->offset[2] = z;
}

void PlacementRule::parseClusterNumber(const std::wstring& key, double value) {
    if (!currentCluster)
        return;
    static const KeyRow<ObjectCluster, float> scales[] = {
        {L"minScale", &ObjectCluster::minScale},
        {L"maxScale", &ObjectCluster::maxScale},
    };
    static const KeyRow<ObjectCluster, int32_t> depths[] = {
        {L"minDepth", &ObjectCluster::minDepth},
        {L"maxDepth", &ObjectCluster::maxDepth},
    };
    if (!assignByKey(*currentCluster, scales, key, value))
        assignByKey(*currentCluster, depths, key, truncToInt32(value));
}

float PlacementRule::uniformFloat(boost::random::mt19937& random, float lo, float hi) {
    boost::random::uniform_real_distribution<float> dist(lo, hi);
    return dist(random);
}

// The draw is taken before hasObjects is asked, so a rule without objects still advances the
// generator and later draws do not shift. A weight of 512 gives 512 / 2048 = 0.25; 2048 or more
// passes for every draw, 0 for none.
bool PlacementRule::fires(boost::random::mt19937& random) const {
    const float draw = uniformFloat(random, 0.0f, 1.0f);
    return draw < weight / 2048.0f && hasObjects();
}

/*
 * Holds one weight per channel and turns them into one weight per morph target, the base shape
 * taking what is left. bind connects the entries to their channels, setWeight and blendToward move
 * the weights, and `changed` records that evaluateWeights has something new to give.
 */
#include "models/MorphChannelSet.h"
#include <algorithm>

// The old weights are copied before clear drops them, because one falling from nonzero to zero
// must raise `changed`. Entries keep pointers into channels, so that vector must outlive them and
// not reallocate.
void MorphChannelSet::bind(const SubmeshMorph* morphPart, const std::vector<MorphChannel>& channels) {
    std::vector<Entry> previous = entries;
    clear();
    part = morphPart;
    entries.resize(channels.size());
    for (size_t i = 0; i < channels.size(); ++i) {
        entries[i].channel = &channels[i];
        entries[i].weight = 0.0f;
        if (i < previous.size() && previous[i].weight != 0.0f)
            changed = true;
    }
}

void MorphChannelSet::clear() {
    part = nullptr;
    entries.clear();
}

void MorphChannelSet::resize(size_t n) {
    entries.resize(n);
}

void MorphChannelSet::setWeight(size_t entry, float weight) {
    if (entry >= entries.size() || entries[entry].held || entries[entry].weight == weight)
        return;
    entries[entry].weight = weight;
    changed = true;
}

// The caller passes the slots zeroed, since channels write only the targets they reach. Targets at
// 0.3 and 0.5 leave 0.2 for the base; a sum above 1 leaves 0.
void MorphChannelSet::evaluateWeights(std::vector<float>& targetWeights) const {
    for (const Entry& e : entries)
        if (e.channel)
            e.channel->evaluate(e.weight, targetWeights);
    if (targetWeights.empty())
        return;
    float sum = 0.0f;
    for (size_t i = 1; i < targetWeights.size(); ++i)
        sum += targetWeights[i];
    targetWeights[0] = std::clamp(1.0f - sum, 0.0f, 1.0f);
}

void MorphChannelSet::blendToward(const MorphChannelSet& other, float c) {
    for (size_t j = 0; j < entries.size() && j < other.entries.size(); ++j) {
        if (entries[j].held)
            continue;
        // With c = 0.25, another weight of 0.8 and an own weight of 0.4 give 0.2 + 0.3 = 0.5.
        float w = std::clamp(c * other.entries[j].weight + (1.0f - c) * entries[j].weight, 0.0f, 1.0f);
        setWeight(j, w);
    }
}

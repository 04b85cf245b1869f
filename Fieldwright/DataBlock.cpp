/*
 * Copies, re-labels and measures a tree of blocks by recursion, each method handling its own block
 * and leaving the children to the same call one level down.
 */
#include "Fieldwright/DataBlock.h"

#include <algorithm>
#include <utility>

namespace fieldwright {

std::unique_ptr<DataBlock> DataBlock::clone() const {
    auto copy = std::make_unique<DataBlock>();
    copy->name = name;
    copy->lines = lines;
    copy->children.reserve(children.size());
    for (const auto& child : children) {
        auto childCopy = child->clone();
        // The child's own clone() leaves its path empty, so it is filled in here before the child
        // is handed over.
        childCopy->setPathRecursive(path);
        copy->children.push_back(std::move(childCopy));
    }
    return copy;
}

void DataBlock::setPathRecursive(const std::string& newPath) {
    path = newPath;
    for (auto& child : children)
        child->setPathRecursive(newPath);
}

size_t DataBlock::height() const {
    size_t below = 0;
    for (const auto& child : children)
        below = std::max(below, child->height());
    return below + 1;
}

}  // namespace fieldwright

/*
 * Flattens a block tree by recursion so tests can compare whole trees as strings; lines come
 * before children, whatever their order in the source text.
 */
#pragma once
#include "Fieldwright/DataBlock.h"

#include <string>

// A block tree in one line: name{line|line|child{...}}; lines as stored.
inline std::string dumpBlock(const fieldwright::DataBlock& block) {
    std::string out = block.name + "{";
    bool first = true;
    // Shared by both loops, so a bar also parts the last line from the first child.
    auto sep = [&] {
        if (!first)
            out += "|";
        first = false;
    };
    for (const auto& line : block.lines) {
        sep();
        out += line;
    }
    for (const auto& child : block.children) {
        sep();
        out += dumpBlock(*child);
    }
    return out + "}";
}

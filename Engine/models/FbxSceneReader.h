#pragma once
#include "models/FbxDocument.h"
#include "models/FbxSceneFacts.h"
#include <string>

// Gathers the scene facts from an FBX record tree: objects, their links and
// properties. Polygons of more than three corners are split into fans. Pivot
// sets are folded into the node transforms and a file written in other axes
// or another unit is carried into the content's own (FbxSceneConverter).
class FbxSceneReader {
public:
    static bool read(const FbxDocument& document, FbxSceneFacts& facts, std::string& error);
    // Reads and parses a file; false with an error text.
    static bool readFile(const std::string& path, FbxSceneFacts& facts, std::string& error);

    static constexpr double kTicksPerSecond = 46186158000.0;
};

#pragma once
#include <string>
#include <vector>

// The generators the content defines, read without building one: the host
// checks a world's generator before it serves it, and links no generation.
class GeneratorCatalog {
public:
    // The generator names of the first file of one "Data/Generation/" folder
    // whose version equals the version, as the terrain generator's load would
    // find them there.
    static std::vector<std::wstring> definedGenerators(const std::wstring& generationFolder, int version);
};

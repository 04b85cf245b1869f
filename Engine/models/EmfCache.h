#pragma once
#include <string>

// The ".emf" cache beside an FBX source.
namespace EmfCache {
// The source path without its last four characters, followed by ".emf".
std::string emfPathFor(const std::string& source);
// The cache exists and the source was not written after it.
bool emfExists(const std::string& source);
// Writes the cache of one ".fbx" source and reads it back; messages go to
// the standard output.
bool convertFbxToEmf(const std::string& source);
bool testEmfFile(const std::string& path);
}  // namespace EmfCache

#pragma once
#include <string>

class Animation;
class AnimatedMesh;

// The load route skinned meshes and clips share: the source or its cache
// file, the importer by extension, the fallback from a bad cache file to the
// source and the cache refresh after a load from the source.
namespace MeshLoadRoute {
// 0 on success, 1 on failure.
int loadAnimation(const std::string& path, Animation& clip);
}

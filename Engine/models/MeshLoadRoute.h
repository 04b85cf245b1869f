#pragma once
#include <functional>
#include <memory>
#include <string>

class Animation;
class MeshImporter;

// The load route skinned meshes and clips share: the source or, while
// caching is on and the cache is current, its ".emf" file; the importer by
// extension; the fallback from a bad cache file to the source; and the cache
// refresh after a load from the source.
namespace MeshLoadRoute {
// "fbx" or "emf" (last three characters, any case), else none.
std::unique_ptr<MeshImporter> createImporterFor(const std::string& path);
// The configuration's useEmfCaching (off without a configuration).
bool cachingEnabled();

// Opens the file and reads from it; 1 when that fails (the mesh or clip
// being loaded may be partly filled and is cleaned by the caller).
using Reader = std::function<bool(const std::string& file, MeshImporter& importer)>;
// 0 on success, 1 on failure.
int load(const std::string& path, const Reader& read);
int loadAnimation(const std::string& path, Animation& clip);
}  // namespace MeshLoadRoute

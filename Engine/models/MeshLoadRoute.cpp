/*
 * Picks the importer for a model path, reads from the cached or the source file, and rewrites the
 * cache where needed. The actual reading is left to a callback, so meshes and clips share one
 * route. With caching on, a cache hit reads the ".emf" file alone, while a miss or a failed cache
 * read goes to the source and then converts it.
 */
#include "models/MeshLoadRoute.h"
#include "core/DebugOutput.h"
#include "core/EngineGlobals.h"
#include "core/GameConfig.h"
#include "models/Animation.h"
#include "models/EmfCache.h"
#include "models/EmfImporter.h"
#include "models/FBXImporter.h"
#include <algorithm>
#include <cctype>

namespace MeshLoadRoute {
namespace {
void logRoute(int channel, int priority, const char* format, const std::string& text) {
    DebugOutput::getInstance()->printChannelPriorityA(channel, priority, format, text.c_str());
}
}  // namespace

std::unique_ptr<MeshImporter> createImporterFor(const std::string& path) {
    // No dot is looked for: "walk.FBX" gives "fbx". A shorter path is taken whole, which keeps the
    // subtraction from wrapping.
    std::string tail = path.size() >= 3 ? path.substr(path.size() - 3) : path;
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (tail == "fbx")
        return std::make_unique<FBXImporter>();
    if (tail == "emf")
        return std::make_unique<EmfImporter>();
    return nullptr;
}

bool cachingEnabled() {
    GameConfig* config = EngineGlobals::getInstance()->gameConfig;
    return config && config->useEmfCaching;
}

int load(const std::string& path, const Reader& read) {
    bool caching = cachingEnabled();
    bool fromCache = caching && EmfCache::emfExists(path);
    std::string file = fromCache ? EmfCache::emfPathFor(path) : path;
    // Chosen from the file really read, so a cached ".fbx" path gets the EmfImporter.
    std::unique_ptr<MeshImporter> importer = createImporterFor(file);
    if (!importer) {
        logRoute(eDebugChannelContent, ePriorityError, "Animated model %s needs to be in a supported file format!",
                 path);
        return 1;
    }
    bool fromSource = !fromCache;
    // The callback can run twice, the second time on the source, so it must cope with a
    // half-filled target.
    if (!read(file, *importer)) {
        if (!fromCache)
            return 1;
        fromSource = true;
        logRoute(eDebugChannelContent, ePriorityWarning,
                 "Animated model %s failed to load, falling back to original .fbx!", file);
        FBXImporter source;
        if (!read(path, source))
            return 1;
    }
    // A failed conversion only warns; the data is already loaded and the result stays 0.
    if (caching && fromSource && !EmfCache::convertFbxToEmf(path))
        logRoute(eDebugChannelContent, ePriorityWarning, "Attempted on the fly conversion of %s to .emf failed!", path);
    return 0;
}

int loadAnimation(const std::string& path, Animation& clip) {
    return load(path, [&clip](const std::string& file, MeshImporter& importer) {
        if (!importer.open(file)) {
            logRoute(eDebugChannelContent, ePriorityError, "Unable to open fbx Animation at %s!", file);
            return false;
        }
        // Drops what a failed cache attempt may have left in the clip before it is filled again.
        clip.unload();
        return importer.loadAnimation(clip);
    });
}
}  // namespace MeshLoadRoute

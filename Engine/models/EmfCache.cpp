/*
 * Turns an FBX source into an ".emf" file next to it and tells whether such a file is still
 * current. Conversion passes each kind of data found by the importer through memory to the writer,
 * closes the file and then decodes it again as a check.
 */
#include "models/EmfCache.h"
#include "core/StringUtils.h"
#include "models/Animation.h"
#include "models/EmfImporter.h"
#include "models/EmfWriter.h"
#include "models/FBXImporter.h"
#include "models/RawAnimatedMeshData.h"
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>

namespace EmfCache {
namespace {
std::string lastThreeLower(const std::string& path) {
    // A path shorter than three characters is taken whole, so substr is not given a start past the
    // end.
    std::string tail = path.size() >= 3 ? path.substr(path.size() - 3) : path;
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return tail;
}
}  // namespace

std::string emfPathFor(const std::string& source) {
    // "model.fbx" gives "model.emf". The extension is cut by length, not by looking for a dot, and
    // a source under four characters gives just ".emf".
    return (source.size() >= 4 ? source.substr(0, source.size() - 4) : std::string()) + ".emf";
}

bool emfExists(const std::string& source) {
    std::string emf = emfPathFor(source);
    std::error_code ec;
    if (!std::filesystem::exists(emf, ec) || !std::filesystem::exists(source, ec))
        return false;
    try {
        return !isFileNewer(source, emf);
    } catch (const std::filesystem::filesystem_error&) {
        // When the file times cannot be compared the cache counts as absent.
        return false;
    }
}

bool convertFbxToEmf(const std::string& source) {
    if (lastThreeLower(source) != "fbx") {
        std::printf("\tInput file needs to be in the FBX file format!\n");
        return false;
    }
    FBXImporter importer;
    if (!importer.open(source)) {
        std::printf("\tUnable to open input file %s.\n", source.c_str());
        return false;
    }
    std::string output = emfPathFor(source);
    std::printf("\tOutput path: %s\n", output.c_str());
    EmfWriter writer;
    // Opening truncates an existing cache, so this waits until the source has been read
    // successfully.
    if (!writer.open(output)) {
        std::printf("\tUnable to open output file.\n");
        return false;
    }
    // A scene with a skeleton and a visible mesh answers yes to the static kind as well, so the
    // animated kind is asked first.
    if (importer.has(MeshImporter::kAnimatedMesh)) {
        std::printf("\tAnimated Mesh detected.\n\t\tLoading AnimatedMesh data from FBX... ");
        RawAnimatedMeshData raw;
        if (!importer.loadAnimatedMesh(raw)) {
            std::printf("Error parsing.\n");
            // On this and the later early returns the writer's destructor still closes the file,
            // with a header naming the sections begun so far.
            return false;
        }
        std::printf("success!\n\t\tWriting AnimatedMesh to emf... ");
        if (!writer.writeAnimatedMesh(raw)) {
            std::printf("Error writing!\n");
            return false;
        }
        std::printf("success!\n");
    } else if (importer.has(MeshImporter::kStaticMesh)) {
        std::printf("\tStatic Mesh detected.\n");
    }
    if (importer.has(MeshImporter::kAnimation)) {
        std::printf("\tAnimation detected.\n\t\tLoading Animation data from FBX... ");
        Animation clip;
        if (!importer.loadAnimation(clip)) {
            std::printf("Error parsing.\n");
            return false;
        }
        std::printf("success!\n\t\tWriting Animation to emf... ");
        if (!writer.writeAnimation(clip)) {
            std::printf("Error writing!\n");
            return false;
        }
        std::printf("success!\n");
    }
    // Closing writes the real header, so it has to come before the test: until then the flags in
    // the file are 0 and testEmfFile would find no section to decode.
    writer.close();
    std::printf("\tTesting the output... ");
    if (testEmfFile(output)) {
        std::printf("success!\n");
        return true;
    }
    std::printf("Error testing!\n");
    return false;
}

bool testEmfFile(const std::string& path) {
    EmfImporter importer;
    bool result = true;
    if (importer.open(path)) {
        if (importer.has(MeshImporter::kAnimatedMesh)) {
            RawAnimatedMeshData scratch;
            result = importer.loadAnimatedMesh(scratch);
        }
        if (importer.has(MeshImporter::kAnimation)) {
            Animation clip;
            // The load stands first in the condition so the animation is decoded even when the
            // mesh has already failed.
            result = importer.loadAnimation(clip) && result;
        }
    }
    return result;
}
}  // namespace EmfCache

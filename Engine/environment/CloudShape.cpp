/*
 * Reduces an ".obj" model to one box per named group by reading only its group and vertex lines.
 * loadFromFile fills the map that getMeshBounds searches, so a file that could not be read answers
 * like a shape without meshes.
 */
#include "environment/CloudShape.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "core/DebugOutput.h"
#include "core/StringUtils.h"

namespace {
constexpr int kCloudShapeChannel = 20;  // the log shows it as "Unknown"

void logError(const wchar_t* format, const std::wstring& value) {
    DebugOutput::getInstance()->printChannelPriority(kCloudShapeChannel, ePriorityError, format, value.c_str());
}
}

int CloudShape::loadFromFile(const std::string& path, bool& loadedFlag, int64_t&) {
    meshes.clear();
    meshCount = 0;
    loadedFlag = true;
    if (std::filesystem::path(path).extension().string() != ".obj") {
        logError(L"Attempting to load non-.obj file as cloud shape data.  Filename: %s\n", toWide(path));
        return 0;
    }
    std::ifstream in(path);
    // Meshes in file order; vertices belong to the group open when they
    // are read (a file without groups is one unnamed mesh).
    struct Mesh {
        std::string name;
        Bounds bounds{0, 0, 0, 0, 0, 0};
        // False until the group's first vertex, which sets both corners of the box. Starting from
        // zero would stretch the box to the origin: vertices at x 3 and 5 must give 3 to 5, not 0
        // to 5.
        bool any = false;
    };
    std::vector<Mesh> read;
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() < 2)
            continue;
        if ((line[0] == 'o' || line[0] == 'g') && line[1] == ' ') {
            std::string name = line.substr(2);
            // getline can leave the '\r' of a Windows line end, and a name that kept it would not
            // match the one in the cloud file.
            while (!name.empty() && (name.back() == '\r' || name.back() == ' '))
                name.pop_back();
            read.push_back({name, {}, false});
            continue;
        }
        // The space test also turns away "vn" and "vt" lines, which are not positions.
        if (line[0] != 'v' || line[1] != ' ')
            continue;
        std::istringstream values(line.substr(2));
        float v[3];
        if (!(values >> v[0] >> v[1] >> v[2]))
            continue;
        if (read.empty())
            read.push_back({"", {}, false});
        Mesh& m = read.back();
        for (int i = 0; i < 3; ++i) {
            m.bounds[i] = m.any ? std::min(m.bounds[i], v[i]) : v[i];
            m.bounds[i + 3] = m.any ? std::max(m.bounds[i + 3], v[i]) : v[i];
        }
        m.any = true;
    }
    for (const Mesh& m : read) {
        // meshCount counts groups, not map entries: two groups of one name count as 2.
        meshes.emplace(toWide(m.name), m.bounds);  // the first mesh of a name wins
        ++meshCount;
    }
    return 0;
}

std::optional<CloudShape::Bounds> CloudShape::getMeshBounds(const std::wstring& mesh) const {
    auto it = meshes.find(mesh);
    if (it != meshes.end())
        return it->second;
    logError(L"Attempting to access Cloud Shape bounds information for nonexistant mesh name %s.\n", mesh);
    return std::nullopt;
}

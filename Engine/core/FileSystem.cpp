/*
 * Lists folders in a fixed order, finds paths whose letter case differs from that on disk, and
 * reads or replaces whole files, using POSIX calls where the standard library has none. The
 * caseless lookup rests on the sorted listing, which makes its choice repeatable. Failures are
 * reported through return values: a shorter list, an empty optional or false.
 */
#include "core/FileSystem.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <random>
#include <unistd.h>

namespace fs = std::filesystem;

namespace FileSystem {

std::vector<fs::path> listDirectory(const fs::path& folder) {
    std::vector<fs::path> entries;
    std::error_code ec;
    // A failed open or step sets ec and ends the loop; entries gathered so far are kept.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(it->path());
    std::sort(entries.begin(), entries.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });
    return entries;
}

std::vector<fs::path> listFilesInSubfolders(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const fs::path& group : listDirectory(folder)) {
        if (!fs::is_directory(group, ec))
            continue;
        for (const fs::path& file : listDirectory(group))
            if (fs::is_regular_file(file, ec))
                files.push_back(file);
    }
    return files;
}

fs::path normalizeSlashes(const std::string& path) {
    std::string p = path;
    std::replace(p.begin(), p.end(), '\\', '/');
    return fs::path(p);
}

namespace {
bool equalNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    // Compared byte by byte. The cast matters because tolower is undefined for negative char
    // values, which UTF-8 bytes above 127 can be.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}
}  // namespace

std::optional<fs::path> resolveNoCase(const std::string& path) {
    if (path.empty())
        return std::nullopt;
    fs::path p = normalizeSlashes(path);
    std::error_code ec;
    if (fs::exists(p, ec))
        return p;

    // A relative path starts empty, so the result stays relative.
    fs::path current = p.is_absolute() ? p.root_path() : fs::path();
    for (const fs::path& part : p.relative_path()) {
        const std::string name = part.string();
        if (name.empty())
            continue;
        // Directory listings leave out "." and "..", so these parts could not be matched below.
        if (name == "." || name == "..") {
            current /= part;
            continue;
        }
        // An exact name wins over a neighbour that differs in case.
        fs::path exact = current / part;
        if (fs::exists(exact, ec)) {
            current = exact;
            continue;
        }
        // An empty path cannot be listed, so "." stands in for it without entering the result.
        fs::path folder = current.empty() ? fs::path(".") : current;
        bool found = false;
        // Sorted, so the match chosen among several is always the same one.
        for (const fs::path& entry : listDirectory(folder)) {
            if (equalNoCase(entry.filename().string(), name)) {
                current = current.empty() ? entry.filename() : current / entry.filename();
                found = true;
                break;
            }
        }
        // The first match at each level is final. With both "Data" and "data" present, "DATA/x"
        // looks for x in "Data" alone, as capitals sort first.
        if (!found)
            return std::nullopt;
    }
    return current;
}

bool existsNoCase(const std::string& path) {
    return resolveNoCase(path).has_value();
}

bool writeFileAtomic(const fs::path& target, const std::string& bytes) {
    std::error_code ec;
    fs::path folder = target.parent_path();
    if (!folder.empty() && !fs::exists(folder, ec)) {
        fs::create_directories(folder, ec);
        if (ec)
            return false;
    }
    std::random_device rd;
    fs::path temp = target;
    // Process id and random number keep two writers of the same target from sharing a temporary
    // file.
    temp += ".tmp" + std::to_string(getpid()) + "_" + std::to_string(rd() & 0xFFFFFF);
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f)
        return false;
    // Each later step runs even after a failure, since "&& ok" comes last, so the file is always
    // closed. fsync precedes the rename so that the new name does not point at data not yet on
    // disk.
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = (std::fflush(f) == 0) && ok;
    ok = (fsync(fileno(f)) == 0) && ok;
    ok = (std::fclose(f) == 0) && ok;
    if (ok) {
        fs::rename(temp, target, ec);
        ok = !ec;
    }
    if (!ok)
        fs::remove(temp, ec);
    return ok;
}

// If the file cannot be opened, bytes keeps its old content; an empty file is a success.
bool readFile(const fs::path& file, std::string& bytes) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

fs::path userDataFolder() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored.
    if (xdg && xdg[0] == '/')
        return fs::path(xdg);
    const char* home = std::getenv("HOME");
    // Without HOME, the password database gives the folder, and failing that /tmp. Nothing is
    // created here.
    if (!home || !home[0]) {
        const passwd* pw = getpwuid(getuid());
        home = pw ? pw->pw_dir : "/tmp";
    }
    return fs::path(home) / ".local" / "share";
}

}  // namespace FileSystem

/*
 * Maps the relative names the editor uses to real paths and decides which locations may be
 * written. The constructor fixes the data folder and its parent in resolved form, and both
 * resolve() and mayWrite() build on that. resolve() only finds a path and may leave the content
 * tree through "..", so a caller has to ask mayWrite() before writing.
 */
#include "Fieldwright/DataFolder.h"

#include <algorithm>
#include <system_error>

namespace fs = std::filesystem;

namespace fieldwright {
namespace {

// Folds only the letters A to Z; other bytes must match exactly.
bool equalNoCase(const std::string& a, const std::string& b) {
    auto lower = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// The weak form accepts a path whose last elements do not exist yet. On an error the path is only
// tidied as text, with links left unresolved.
fs::path canonicalOrSelf(const fs::path& p) {
    std::error_code ec;
    fs::path c = fs::weakly_canonical(p, ec);
    return ec ? p.lexically_normal() : c;
}

}  // namespace

DataFolder::DataFolder(const fs::path& dataFolder) {
    std::error_code ec;
    fs::path absolute = fs::absolute(dataFolder, ec);
    data_ = canonicalOrSelf(ec ? dataFolder : absolute);
    tree_ = data_.has_parent_path() ? data_.parent_path() : data_;
}

fs::path DataFolder::resolve(const std::string& relative) const {
    fs::path out = data_;
    size_t start = 0;
    // From /g/Assets/Data, "../FX/Emitters/" steps up to /g/Assets and then adds FX and Emitters.
    // The empty element after the last slash is skipped.
    while (start <= relative.size()) {
        size_t end = relative.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = relative.size();
        std::string element = relative.substr(start, end - start);
        start = end + 1;
        if (element.empty() || element == ".")
            continue;
        if (element == "..") {
            out = out.parent_path();
            continue;
        }
        std::error_code ec;
        if (!fs::exists(out / element, ec)) {
            // The entries are sorted, so when several differ only in case the same one is picked
            // on every run.
            for (const auto& entry : sortedEntries(out)) {
                std::string name = entry.path().filename().string();
                if (equalNoCase(name, element)) {
                    element = name;
                    break;
                }
            }
        }
        out /= element;
    }
    return out;
}

bool DataFolder::mayWrite(const fs::path& location) const {
    std::error_code ec;
    fs::path absolute = fs::absolute(location, ec);
    if (ec)
        return false;
    fs::path real = canonicalOrSelf(absolute);
    auto [treeEnd, realIt] = std::mismatch(tree_.begin(), tree_.end(), real.begin(), real.end());
    return treeEnd == tree_.end() && realIt != real.end();
}

std::vector<fs::directory_entry> DataFolder::sortedEntries(const fs::path& folder) {
    std::vector<fs::directory_entry> entries;
    std::error_code ec;
    // The error code overloads keep an unreadable folder from throwing; an error part way ends the
    // loop with the entries read so far.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(*it);
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
    return entries;
}

}  // namespace fieldwright

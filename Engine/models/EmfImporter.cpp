/*
 * Loads an ".emf" file into memory and decodes its sections on request. open takes the flags and
 * three offsets from the 16-byte header; each loader then checks its flag, takes a view of the
 * bytes at its offset and runs an archive reader over them. The loaders return false until open
 * has succeeded.
 */
#include "models/EmfImporter.h"
#include "core/BinaryArchive.h"
#include "core/DebugOutput.h"
#include "models/Animation.h"
#include "models/RawAnimatedMeshData.h"
#include <cstring>
#include <filesystem>
#include <fstream>

bool EmfImporter::open(const std::string& file) {
    std::error_code ec;
    if (!std::filesystem::exists(file, ec))
        return false;
    uintmax_t size = std::filesystem::file_size(file, ec);
    if (ec || size > kMaxFileSize)
        return false;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    data.resize(size_t(size));
    in.read(data.data(), std::streamsize(size));
    // Trimmed to what was really read, so bytes the stream did not deliver are not decoded as
    // zeros.
    data.resize(size_t(in.gcount()));
    path = file;
    opened = true;
    // A file shorter than its header leaves the missing bytes 0.
    char header[16] = {};
    std::memcpy(header, data.data(), std::min<size_t>(16, data.size()));
    flags = uint8_t(header[0]);
    // The offsets are copied as raw bytes at 4, 8 and 12, the same places EmfWriter::close puts
    // them.
    std::memcpy(&staticOffset, header + 4, 4);
    std::memcpy(&meshOffset, header + 8, 4);
    std::memcpy(&animationOffset, header + 12, 4);
    return true;
}

bool EmfImporter::has(int kind) const {
    if (!opened || kind < 0 || kind > 2)
        return false;
    // The kind is a bit number: kind 2 tests the mask 4.
    return (flags >> kind) & 1;
}

bool EmfImporter::section(int32_t offset, std::string_view& bytes) const {
    // An offset below 16 would point into the header, and 0 is what the writer leaves for an
    // absent section. Negative values are turned away here before the cast to size_t.
    if (offset < 16 || size_t(offset) >= data.size())
        return false;
    // The header stores no lengths, so the view runs to the end of the file. It points into data
    // and lasts only as long as data is unchanged.
    bytes = std::string_view(data).substr(size_t(offset));
    return true;
}

bool EmfImporter::loadAnimatedMesh(RawAnimatedMeshData& raw) {
    std::string_view bytes;
    if (!has(kAnimatedMesh) || !section(meshOffset, bytes))
        return false;
    try {
        BinaryArchiveReader reader(bytes);
        reader.readItem(raw);
    } catch (const ArchiveError& e) {
        DebugOutput::getInstance()->printChannelPriorityA(eDebugChannelContent, ePriorityWarning, "Cache file %s: %s\n",
                                                          path.c_str(), e.what());
        return false;
    }
    // Bytes can decode without error and still describe a mesh that does not hold together, so the
    // result is checked as a whole. After a refusal raw may still hold what was read.
    std::string fault = raw.checkConsistency();
    if (!fault.empty()) {
        DebugOutput::getInstance()->printChannelPriorityA(eDebugChannelContent, ePriorityWarning, "Cache file %s: %s\n",
                                                          path.c_str(), fault.c_str());
        return false;
    }
    return true;
}

bool EmfImporter::loadAnimation(Animation& clip) {
    std::string_view bytes;
    if (!has(kAnimation) || !section(animationOffset, bytes))
        return false;
    try {
        BinaryArchiveReader reader(bytes);
        reader.readItem(clip);
    } catch (const ArchiveError& e) {
        DebugOutput::getInstance()->printChannelPriorityA(eDebugChannelContent, ePriorityWarning, "Cache file %s: %s\n",
                                                          path.c_str(), e.what());
        // Decoding may have stopped halfway, so the partly filled clip is emptied.
        clip.unload();
        return false;
    }
    return true;
}

bool EmfImporter::loadStaticMesh() {
    std::string_view bytes;
    if (!has(kStaticMesh) || !section(staticOffset, bytes))
        return false;
    try {
        BinaryArchiveReader reader(bytes);
    } catch (const ArchiveError&) {
        return false;
    }
    return true;
}

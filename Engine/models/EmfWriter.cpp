/*
 * Writes sections one after another behind a blank header and fills the header in at the end, when
 * flags and offsets are known.
 */
#include "models/EmfWriter.h"
#include "core/BinaryArchive.h"
#include "models/Animation.h"
#include "models/RawAnimatedMeshData.h"
#include <cstring>

bool EmfWriter::open(const std::string& target) {
    out.open(target, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    path = target;
    // Reserves the header's place; the first section therefore starts at 16.
    char zeros[kHeaderSize] = {};
    out.write(zeros, kHeaderSize);
    return bool(out);
}

bool EmfWriter::writeSection(uint8_t flag, int32_t& offset, const std::string& bytes) {
    std::streamoff at = out.tellp();
    // tellp gives -1 on a failed stream. The section's end has to fit in an int32_t too, not just
    // its start.
    if (at < 0 || at > INT32_MAX || bytes.size() > size_t(INT32_MAX - at))
        return false;
    flags |= flag;
    offset = int32_t(at);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(out);
}

bool EmfWriter::writeAnimatedMesh(RawAnimatedMeshData& raw) {
    if (!out.is_open() || (flags & kAnimatedMesh))
        return false;
    raw.sanitize();
    std::string bytes;
    try {
        // The archive is built in memory first, so an error there leaves the file and the flags as
        // they were.
        bytes = BinaryArchive::toBytes(raw);
    } catch (const ArchiveError&) {
        return false;
    }
    return writeSection(kAnimatedMesh, meshOffset, bytes);
}

bool EmfWriter::writeAnimation(Animation& clip) {
    if (!out.is_open() || (flags & kAnimation))
        return false;
    clip.sanitize();
    std::string bytes;
    try {
        bytes = BinaryArchive::toBytes(clip);
    } catch (const ArchiveError&) {
        return false;
    }
    return writeSection(kAnimation, animationOffset, bytes);
}

void EmfWriter::close() {
    // Makes a second call harmless, as the destructor closes again after an explicit close.
    if (!out.is_open())
        return;
    char header[kHeaderSize] = {};
    header[0] = char(flags);
    std::memcpy(header + 4, &staticOffset, 4);
    std::memcpy(header + 8, &meshOffset, 4);
    std::memcpy(header + 12, &animationOffset, 4);
    // Back to the start, over the zeros open wrote.
    out.seekp(0);
    out.write(header, kHeaderSize);
    out.close();
}

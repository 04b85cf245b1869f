#pragma once
#include <cstdint>
#include <fstream>
#include <string>

class Animation;
struct RawAnimatedMeshData;

// Writes a ".emf" cache file: a 16-byte header (section flags, three
// section offsets) and one archive per section. The header is written when
// the writer closes, on every path.
class EmfWriter {
public:
    enum Flags : uint8_t { kStaticMesh = 1, kAnimatedMesh = 2, kAnimation = 4 };
    static constexpr size_t kHeaderSize = 16;

    EmfWriter() = default;
    ~EmfWriter() { close(); }
    EmfWriter(const EmfWriter&) = delete;
    EmfWriter& operator=(const EmfWriter&) = delete;

    bool open(const std::string& path);
    // Each section once; the record is sanitised first. A skeleton whose
    // bone names repeat cannot be stored and is refused.
    bool writeAnimatedMesh(RawAnimatedMeshData& raw);
    bool writeAnimation(Animation& clip);
    void close();

private:
    bool writeSection(uint8_t flag, int32_t& offset, const std::string& bytes);

    std::string path;
    std::ofstream out;
    uint8_t flags = 0;
    int32_t staticOffset = 0, meshOffset = 0, animationOffset = 0;
};

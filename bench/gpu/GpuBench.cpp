// Prints the compile time of every pass of the bundled shaders and the
// throughput of constant-buffer commits and dynamic vertex-buffer updates on
// a headless device.
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "core/FileSystem.h"
#include "render/ConstantBuffer.h"
#include "render/D3DGlobals.h"
#include "render/Shader.h"
#include "render/VertexBuffer.h"
#include "bench/support/HeadlessBench.h"

namespace {
using Clock = std::chrono::steady_clock;
double seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}
}  // namespace

int main() {
    HeadlessBench bench(320, 180);
    if (!bench.ready())
        return 1;
    std::printf("renderer: %s\n", D3DGlobals::getInstance()->device->rendererName().c_str());
    ContentManager* content = bench.content;

    std::printf("\nshader compile (passes, ms per pass)\n");
    for (const auto& entry : FileSystem::listDirectory(VORRICK_SOURCE_DIR "/Assets/Shaders")) {
        if (entry.extension() != ".hlsl")
            continue;
        std::string name = "Shaders/" + entry.filename().string();
        std::string text;
        FileSystem::readFile(entry, text);
        // Lower-cased so that the search below finds the word in any letter case. The cast is
        // needed because tolower is undefined for negative char values.
        for (char& c : text)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        if (text.find("\npasses") == std::string::npos)
            continue;  // compiled by its user entry by entry, not as a pass file
        auto start = Clock::now();
        Shader* shader = content->load<Shader>(name);
        auto end = Clock::now();
        if (!shader) {
            std::printf("  %-36s failed\n", name.c_str());
            continue;
        }
        // A pass count of 0 divides by 1 instead of by zero, while the line still prints the 0.
        // With 4 passes and a load of 200 ms the last column shows 50.00.
        size_t passes = std::max<size_t>(1, shader->getPassCount());
        std::printf("  %-36s %zu  %8.2f\n", name.c_str(), shader->getPassCount(), seconds(start, end) * 1000 / passes);
        content->release(shader);
    }

    std::printf("\nbuffer updates\n");
    for (uint32_t size : {64u, 1024u, 16384u}) {
        ConstantBuffer cb;
        cb.create(size);
        const int rounds = 20000;
        auto start = Clock::now();
        for (int i = 0; i < rounds; ++i) {
            // The low byte of i differs from the round before, wrapping after 255. The write goes
            // straight into data, so changed is set by hand before the commit.
            cb.data[0] = uint8_t(i);
            cb.changed = true;
            cb.commit();
        }
        // Waits for the GPU before the clock is read, so the rate includes work still queued after
        // the last commit.
        D3DGlobals::getInstance()->context->finish();
        // 20,000 commits of 1024 B in 0.5 s print as 40000 commits/s and 41.0 MB/s, a megabyte
        // being 1,000,000 bytes.
        double s = seconds(start, Clock::now());
        std::printf("  constant buffer %6u B: %9.0f commits/s  %8.1f MB/s\n", size, rounds / s,
                    double(size) * rounds / s / 1e6);
        cb.release(true);
    }
    struct Vertex {
        float p[3], n[3], uv[2];
    };
    for (uint32_t count : {256u, 65536u}) {
        std::vector<Vertex> vertices(count);
        VertexBuffer<Vertex> vb;
        vb.create(vertices.data(), count, true);
        // Eight floats make a vertex 32 bytes, so an update sends 2,097,152 bytes for the larger
        // buffer and 8192 for the smaller. Fewer rounds hold the large case to about 419 MB in
        // total, against 41 MB for the small one.
        const int rounds = count > 1000 ? 200 : 5000;
        auto start = Clock::now();
        for (int i = 0; i < rounds; ++i)
            vb.update(vertices.data(), int(count));
        D3DGlobals::getInstance()->context->finish();
        double s = seconds(start, Clock::now());
        std::printf("  vertex buffer %6u vertices: %9.0f updates/s  %8.1f MB/s\n", count, rounds / s,
                    double(sizeof(Vertex)) * count * rounds / s / 1e6);
    }

    return 0;
}

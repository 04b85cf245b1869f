/*
 * Ignores the path and fills the buffers with a fixed shape: corners at 0 or 1, then index pairs
 * for the bottom ring, the top ring and the four uprights.
 */
#include "render/Cube.h"

int Cube::loadFromFile(const std::string&, bool& loadedFlag, int64_t&) {
    const Vertex_3P corners[8] = {{{0, 0, 0}}, {{1, 0, 0}}, {{1, 0, 1}}, {{0, 0, 1}},
                                  {{0, 1, 0}}, {{1, 1, 0}}, {{1, 1, 1}}, {{0, 1, 1}}};
    const uint16_t edges[24] = {0, 1, 1, 2, 2, 3, 3, 0, 4, 5, 5, 6, 6, 7, 7, 4, 0, 4, 1, 5, 2, 6, 3, 7};
    vertices.create(corners, 8, false);
    indices.create(edges, 24, gpu::eFormatR16Uint);
    loadedFlag = true;
    return 0;
}

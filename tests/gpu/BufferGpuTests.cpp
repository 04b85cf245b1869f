/*
 * Puts the engine's buffer wrappers on a live device and checks that what they report matches what
 * the GPU holds. A wrapper creates or updates a buffer, then the buffer's description or its
 * bytes, fetched through the context, are compared with the wrapper's count or CPU copy. The
 * fixture supplies the context and the content manager that the cube is loaded from.
 */
#include <set>

#include "support_gpu/EngineGpuTest.h"
#include "render/ConstantBuffer.h"
#include "render/Cube.h"
#include "render/StructuredBuffer.h"
#include "render/VertexBuffer.h"

using BufferGpuTest = EngineGpuTest;

TEST_F(BufferGpuTest, ConstantBufferRoundsTheGpuSizeOnly) {
    ConstantBuffer cb;
    // A false result is expected here although the buffer exists: the next line already uses it.
    // 20 bytes round up to the next multiple of 16, so the GPU buffer has 32 while the CPU copy
    // stays at 20.
    EXPECT_FALSE(cb.create(20));
    EXPECT_EQ(cb.buffer->desc().byteWidth, 32u);
    EXPECT_EQ(cb.data.size(), 20u);
    EXPECT_TRUE(cb.changed);
    for (int i = 0; i < 20; ++i)
        cb.data[i] = uint8_t(i + 1);
    ASSERT_TRUE(cb.commit());
    EXPECT_FALSE(cb.changed);
    uint8_t back[20];
    // The byte at index 19 was set to 20, so reading it back shows the upload covers the copy's
    // last byte.
    ASSERT_TRUE(context()->readBuffer(cb.buffer.get(), 0, 20, back));
    EXPECT_EQ(back[19], 20);
}

// Fewer records keep the buffer and lower the count; more recreate it.
TEST_F(BufferGpuTest, DynamicVertexBufferGrowsByRecreation) {
    const float a[4] = {1, 2, 3, 4}, b[6] = {5, 6, 7, 8, 9, 10};
    VertexBuffer<float> vb;
    vb.create(a, 4, true);
    gpu::Buffer* first = vb.getBuffer();
    // Two records fit in the room for four, so they are written in place and back[1] is b[1], 6.
    vb.update(b, 2);
    EXPECT_EQ(vb.getBuffer(), first);
    EXPECT_EQ(vb.getCount(), 2u);
    float back[2];
    ASSERT_TRUE(context()->readBuffer(vb.getBuffer(), 0, sizeof(back), back));
    EXPECT_EQ(back[1], 6.0f);
    // Six records exceed the four allocated. The new buffer holds 6 * 4 = 24 bytes, and the
    // pointer kept in first must not be used from here on.
    vb.update(b, 6);
    EXPECT_EQ(vb.getCount(), 6u);
    EXPECT_EQ(vb.getBuffer()->desc().byteWidth, 24u) << "exactly the new count";
    vb.update(nullptr, 0);
    EXPECT_EQ(vb.getCount(), 0u);
}

TEST_F(BufferGpuTest, StructuredBufferViewsByUsage) {
    struct Light {
        float v[8];
    };
    StructuredBuffer<Light> lights;
    ASSERT_TRUE(lights.create(4, nullptr, gpu::Usage::Dynamic));
    EXPECT_NE(lights.getSRV(), nullptr);
    EXPECT_EQ(lights.getUAV(), nullptr);
    // Creating again replaces the earlier buffer: two records of 8 floats make 2 * 32 = 64 bytes.
    ASSERT_TRUE(lights.create(2, nullptr, gpu::Usage::Default));
    EXPECT_NE(lights.getUAV(), nullptr);
    EXPECT_EQ(lights.getCount(), 2u);
    EXPECT_EQ(lights.getBuffer()->desc().byteWidth, 64u);
    lights.release();
    EXPECT_EQ(lights.getCount(), 0u);
    // Both refused calls must leave the count at 0, not at the number asked for.
    EXPECT_FALSE(lights.create(0, nullptr, gpu::Usage::Default));
    EXPECT_FALSE(lights.create(1, nullptr, gpu::Usage::Immutable)) << "immutable needs its data";
    EXPECT_EQ(lights.getCount(), 0u);
}

TEST_F(BufferGpuTest, CubeIsTwelveEdges) {
    Cube* cube = content->load<Cube>("cube");
    ASSERT_NE(cube, nullptr);
    // Eight corners of three 4-byte floats make 96 bytes, and twelve edges of two indices make 24.
    EXPECT_EQ(cube->vertices.getBuffer()->desc().byteWidth, 96u);
    EXPECT_EQ(cube->indices.getCount(), 24u);
    uint16_t indices[24];
    ASSERT_TRUE(context()->readBuffer(cube->indices.getBuffer(), 0, sizeof(indices), indices));
    std::set<std::pair<int, int>> edges;
    // Ordering the two ends makes 3-5 and 5-3 the same pair, so an edge listed twice would leave
    // fewer than 12 in the set.
    for (int i = 0; i < 24; i += 2)
        edges.insert({std::min(indices[i], indices[i + 1]), std::max(indices[i], indices[i + 1])});
    EXPECT_EQ(edges.size(), 12u);
    float corners[24];
    ASSERT_TRUE(context()->readBuffer(cube->vertices.getBuffer(), 0, sizeof(corners), corners));
    for (auto [p, q] : edges) {
        int differing = 0;
        for (int c = 0; c < 3; ++c)
            differing += corners[p * 3 + c] != corners[q * 3 + c];
        EXPECT_EQ(differing, 1) << "an edge joins corners that differ on one axis";
    }
    content->release(cube);
}

#include <cstring>

#include "GpuTestDevice.h"

using namespace gpu;

namespace {
CompiledStage compileOrFail(const std::string& src, const std::string& entry, const std::string& profile,
                            BindingTable& table) {
    CompiledStage out;
    std::string errors;
    EXPECT_TRUE(HlslCompiler::compile("#pragma pack_matrix(row_major)\n" + src, entry, profile, "test:" + entry, table,
                                      out, errors))
        << errors;
    return out;
}
}  // namespace

// A compute shader writes an RGBA16F texture through a write-only image; the
// texels read back hold what it wrote (format patched to Unknown).
TEST(GpuDevice, ComputeWritesHalfFloatTexture) {
    Device* device = testDevice();
    ASSERT_NE(device, nullptr);
    BindingTable table;
    CompiledStage cs = compileOrFail(
        "RWTexture2D<float4> output : register(u0);\n"
        "[numthreads(8, 8, 1)]\n"
        "void main(uint3 id : SV_DispatchThreadID)\n"
        "{\n"
        "    output[id.xy] = float4(id.x, id.y, 0.5, 1.0);\n"
        "}\n",
        "main", "cs_5_0", table);
    auto shader = device->createShader(cs);
    ASSERT_NE(shader, nullptr);

    Texture2DDesc d;
    d.width = 16;
    d.height = 8;
    d.format = eFormatR16G16B16A16Float;
    d.bindFlags = eBindUnorderedAccess | eBindShaderResource;
    auto texture = device->createTexture2D(d, nullptr);
    auto uav = device->createUnorderedAccessView(texture, nullptr);
    ASSERT_NE(uav, nullptr);

    Context* ctx = device->immediateContext();
    UnorderedAccessView* u = uav.get();
    ctx->setShader(Stage::Compute, shader.get());
    ctx->setUnorderedAccessViews(Stage::Compute, 0, 1, &u);
    ctx->dispatch(2, 1, 1);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(ctx->readTexture(texture.get(), 0, 0, bytes));
    auto texel = [&](uint32_t x, uint32_t y, int c) {
        uint16_t h;
        std::memcpy(&h, &bytes[(y * 16 + x) * 8 + c * 2], 2);
        return h;
    };
    EXPECT_EQ(texel(3, 5, 0), toHalf(3.0f));
    EXPECT_EQ(texel(3, 5, 1), toHalf(5.0f));
    EXPECT_EQ(texel(15, 7, 0), toHalf(15.0f));
    EXPECT_EQ(texel(15, 7, 2), toHalf(0.5f));
    EXPECT_EQ(texel(15, 7, 3), toHalf(1.0f));
}

// A full-screen triangle from SV_VertexID fills a linear target; an sRGB view
// of an sRGB target stores encoded bytes; the top row is row 0.
TEST(GpuDevice, FullScreenTriangleIntoTargets) {
    Device* device = testDevice();
    ASSERT_NE(device, nullptr);
    BindingTable table;
    std::string src =
        "struct VSOut { float4 pos : SV_Position; float2 uv : TEXCOORD0; };\n"
        "VSOut vs(uint id : SV_VertexID)\n"
        "{\n"
        "    VSOut o;\n"
        "    o.uv = float2((id << 1) & 2, id & 2);\n"
        "    o.pos = float4(o.uv * float2(2, -2) + float2(-1, 1), 0, 1);\n"
        "    return o;\n"
        "}\n"
        "float4 ps(VSOut i) : SV_Target0\n"
        "{\n"
        "    return float4(i.uv.y < 0.5 ? 1.0 : 0.0, 0.5, 0.25, 1.0);\n"
        "}\n";
    auto vs = device->createShader(compileOrFail(src, "vs", "vs_5_0", table));
    auto ps = device->createShader(compileOrFail(src, "ps", "ps_5_0", table));
    ASSERT_TRUE(vs && ps);

    struct Case {
        GpuFormat textureFormat;
        GpuFormat viewFormat;
        uint8_t green;
    };
    // 0.5 is 128 linear and 188 sRGB-encoded; a linear view of an sRGB target
    // stores the value unconverted.
    const Case cases[] = {{eFormatR8G8B8A8Unorm, eFormatR8G8B8A8Unorm, 128},
                          {eFormatR8G8B8A8UnormSrgb, eFormatR8G8B8A8UnormSrgb, 188},
                          {eFormatR8G8B8A8UnormSrgb, eFormatR8G8B8A8Unorm, 128}};
    for (const Case& c : cases) {
        Texture2DDesc d;
        d.width = 32;
        d.height = 16;
        d.format = c.textureFormat;
        d.bindFlags = eBindRenderTarget | eBindShaderResource;
        auto target = device->createTexture2D(d, nullptr);
        RenderTargetViewDesc rd;
        rd.format = c.viewFormat;
        auto rtv = device->createRenderTargetView(target, &rd);
        ASSERT_NE(rtv, nullptr);
        Context* ctx = device->immediateContext();
        float black[4] = {0, 0, 0, 0};
        ctx->clearRenderTargetView(rtv.get(), black);
        RenderTargetView* r = rtv.get();
        ctx->setRenderTargets(1, &r, nullptr);
        Viewport vp;
        vp.width = 32;
        vp.height = 16;
        ctx->setViewports(1, &vp);
        ctx->setShader(Stage::Vertex, vs.get());
        ctx->setShader(Stage::Pixel, ps.get());
        ctx->setInputLayout(nullptr);
        ctx->setPrimitiveTopology(Topology::TriangleList);
        ctx->draw(3, 0);
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(ctx->readTexture(target.get(), 0, 0, bytes));
        const uint8_t* top = &bytes[(1 * 32 + 4) * 4];
        const uint8_t* bottom = &bytes[(14 * 32 + 4) * 4];
        EXPECT_EQ(top[0], 255) << "top rows have uv.y < 0.5";
        EXPECT_EQ(bottom[0], 0);
        EXPECT_NEAR(top[1], c.green, 1);
        EXPECT_EQ(top[3], 255);
    }
}

// Vertex ids of an indexed draw count from its base vertex, as the engine's
// shaders expect: with base vertex 3 the ids are still 0, 1, 2.
TEST(GpuDevice, VertexIdsExcludeTheBaseVertex) {
    Device* device = testDevice();
    ASSERT_NE(device, nullptr);
    BindingTable table;
    std::string src =
        "float4 vs(uint id : SV_VertexID) : SV_Position\n"
        "{\n"
        "    float2 uv = float2((id << 1) & 2, id & 2);\n"
        "    return float4(uv * float2(2, -2) + float2(-1, 1), 0, 1);\n"
        "}\n"
        "float4 ps() : SV_Target0\n"
        "{\n"
        "    return float4(1, 1, 1, 1);\n"
        "}\n";
    auto vs = device->createShader(compileOrFail(src, "vs", "vs_5_0", table));
    auto ps = device->createShader(compileOrFail(src, "ps", "ps_5_0", table));
    ASSERT_TRUE(vs && ps);
    Texture2DDesc d;
    d.width = d.height = 8;
    d.format = eFormatR8G8B8A8Unorm;
    d.bindFlags = eBindRenderTarget;
    auto target = device->createTexture2D(d, nullptr);
    auto rtv = device->createRenderTargetView(target, nullptr);
    const uint16_t indices[3] = {0, 1, 2};
    BufferDesc bd;
    bd.byteWidth = sizeof(indices);
    bd.bindFlags = eBindIndexBuffer;
    SubresourceData init{indices, 0, 0};
    auto ib = device->createBuffer(bd, &init);

    Context* ctx = device->immediateContext();
    for (int32_t base : {0, 3}) {
        float black[4] = {0, 0, 0, 0};
        ctx->clearRenderTargetView(rtv.get(), black);
        RenderTargetView* r = rtv.get();
        ctx->setRenderTargets(1, &r, nullptr);
        Viewport vp;
        vp.width = vp.height = 8;
        ctx->setViewports(1, &vp);
        ctx->setShader(Stage::Vertex, vs.get());
        ctx->setShader(Stage::Pixel, ps.get());
        ctx->setInputLayout(nullptr);
        ctx->setIndexBuffer(ib.get(), eFormatR16Uint, 0);
        ctx->setPrimitiveTopology(Topology::TriangleList);
        ctx->drawIndexed(3, 0, base);
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(ctx->readTexture(target.get(), 0, 0, bytes));
        EXPECT_EQ(bytes[(6 * 8 + 1) * 4], 255) << "base vertex " << base;
    }
}

/*
 * Exercises the GL device directly, below the engine's content and shader classes. HLSL text goes
 * through compileOrFail to a compiled stage and on to createShader; the test then binds its
 * resources, draws or dispatches, and compares the bytes that readTexture or readBuffer returns.
 * Stages used together are compiled against one BindingTable. The tests share the device and
 * immediate context from testDevice, so whatever a test leaves bound is still bound when the next
 * begins; bindFrame sets the common draw state afresh, and several tests reset what they changed.
 */
#include <cstring>
#include <memory>
#include <utility>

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

// Clears the view and binds it with a viewport over it, the two stages
// without an input layout (vertices from ids) and triangle lists.
void bindFrame(Context* ctx, RenderTargetView* rtv, uint32_t width, uint32_t height, ShaderStage* vs, ShaderStage* ps) {
    // Clearing to zero in all four channels, alpha included, gives the tests their mark for
    // "nothing was drawn": a texel the draw misses reads back as 0. The clear names the view
    // directly, so it does not depend on what is bound at that moment.
    float black[4] = {0, 0, 0, 0};
    ctx->clearRenderTargetView(rtv, black);
    // The null depth view drops a depth buffer that an earlier test may have left bound, which
    // could otherwise reject the triangle.
    ctx->setRenderTargets(1, &rtv, nullptr);
    Viewport vp;
    vp.width = float(width);
    vp.height = float(height);
    ctx->setViewports(1, &vp);
    ctx->setShader(Stage::Vertex, vs);
    ctx->setShader(Stage::Pixel, ps);
    ctx->setInputLayout(nullptr);
    ctx->setPrimitiveTopology(Topology::TriangleList);
}

// Eight counts in a structured buffer, for a dispatch to write and an
// indirect call to read.
std::pair<std::shared_ptr<Buffer>, std::shared_ptr<UnorderedAccessView>> countBuffer(Device* device,
                                                                                    const uint32_t (&counts)[8]) {
    // Eight 4-byte counts make a 32-byte buffer with a stride of 4, so a shader's counts[n] is
    // found at byte n * 4. Indirect calls take byte offsets: the count at index 4 is reached with
    // offset 16.
    BufferDesc bd;
    bd.byteWidth = sizeof(counts);
    bd.structureByteStride = 4;
    bd.miscFlags = eMiscBufferStructured;
    bd.bindFlags = eBindUnorderedAccess | eBindShaderResource;
    SubresourceData init{counts, 0, 0};
    auto arguments = device->createBuffer(bd, &init);
    UnorderedAccessViewDesc ud;
    ud.dimension = ViewDimension::Buffer;
    ud.numElements = 8;
    // The view spans all eight counts, so a dispatch can write either set of arguments. Both
    // objects are returned because callers need the buffer for the indirect call and the view for
    // the shader.
    return {arguments, device->createUnorderedAccessView(arguments, &ud)};
}

// An 8x8 RGBA8 render target.
std::shared_ptr<Texture2D> smallTarget(Device* device) {
    // No initial data is given, so the texels mean nothing until a clear or a draw has covered
    // them.
    Texture2DDesc d;
    d.width = d.height = 8;
    d.format = eFormatR8G8B8A8Unorm;
    d.bindFlags = eBindRenderTarget;
    return device->createTexture2D(d, nullptr);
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
    // 16 by 8 texels are exactly two of the shader's 8 by 8 groups side by side, which is why the
    // dispatch below asks for (2, 1, 1).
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
        // A texel is four 2-byte halves, and rows follow one another without padding. Green of
        // texel (3, 5) is at (5 * 16 + 3) * 8 + 2 = 666. The copy through memcpy avoids reading a
        // uint16_t through a byte pointer.
        std::memcpy(&h, &bytes[(y * 16 + x) * 8 + c * 2], 2);
        return h;
    };
    // The values written are exact in half precision, so the comparison needs no tolerance. Texel
    // (3, 5) comes from the first group and (15, 7) is the last one of the second, so together
    // they show that both groups ran with the right ids.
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
    // Ids 0, 1 and 2 give uv (0, 0), (2, 0) and (0, 2), which become clip positions (-1, 1), (3,
    // 1) and (-1, -3). That one triangle covers the whole viewport, and inside it uv runs from 0
    // to 1, with uv.y growing downwards because of the -2 factor.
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
        // The view's format is set apart from the texture's, since the view decides whether the
        // written colour is sRGB-encoded. The third case depends on this: its texture is sRGB, but
        // its view stores 0.5 as plain 128.
        RenderTargetViewDesc rd;
        rd.format = c.viewFormat;
        auto rtv = device->createRenderTargetView(target, &rd);
        ASSERT_NE(rtv, nullptr);
        Context* ctx = device->immediateContext();
        bindFrame(ctx, rtv.get(), 32, 16, vs.get(), ps.get());
        ctx->draw(3, 0);
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(ctx->readTexture(target.get(), 0, 0, bytes));
        // Row 1 has uv.y = 1.5 / 16, about 0.09, and row 14 has 14.5 / 16, about 0.91, so the two
        // lie well to either side of the shader's 0.5 limit. A target stored upside down would
        // swap the two red values.
        const uint8_t* top = &bytes[(1 * 32 + 4) * 4];
        const uint8_t* bottom = &bytes[(14 * 32 + 4) * 4];
        EXPECT_EQ(top[0], 255) << "top rows have uv.y < 0.5";
        EXPECT_EQ(bottom[0], 0);
        // 0.5 * 255 is 127.5, which may round either way, hence the tolerance of 1. Alpha is
        // compared exactly because sRGB encoding leaves it alone and 1.0 maps to 255.
        EXPECT_NEAR(top[1], c.green, 1);
        EXPECT_EQ(top[3], 255);
    }
}

// Clearing a view that the bound targets hold goes through them: each clear
// reaches its own target alone, and the depth clear decides what a draw
// behind it leaves (a triangle at depth 0.5 against 0.25 and against 1).
TEST(GpuDevice, ClearsOfBoundTargetsReachOnlyTheirOwn) {
    Device* device = testDevice();
    ASSERT_NE(device, nullptr);
    BindingTable table;
    const std::string src =
        "float4 vs(uint id : SV_VertexID) : SV_Position\n"
        "{\n"
        "    float2 uv = float2((id << 1) & 2, id & 2);\n"
        "    return float4(uv * float2(2, -2) + float2(-1, 1), 0.5, 1);\n"
        "}\n"
        "float4 ps() : SV_Target0\n"
        "{\n"
        "    return float4(1, 1, 1, 1);\n"
        "}\n";
    auto vs = device->createShader(compileOrFail(src, "vs", "vs_5_0", table));
    auto ps = device->createShader(compileOrFail(src, "ps", "ps_5_0", table));
    ASSERT_TRUE(vs && ps);
    Texture2DDesc dd;
    dd.width = dd.height = 8;
    dd.format = eFormatD32Float;
    dd.bindFlags = eBindDepthStencil;
    auto depthTexture = device->createTexture2D(dd, nullptr);
    ASSERT_NE(depthTexture, nullptr);
    DepthStencilViewDesc dvd;
    dvd.format = eFormatD32Float;
    auto dsv = device->createDepthStencilView(depthTexture, &dvd);
    // The description is used with its default values. The expectations below need these to
    // compare depths so that 0.5 passes against 1 and fails against 0.25.
    DepthStencilDesc less;
    auto depthState = device->createDepthStencilState(less);
    ASSERT_TRUE(dsv && depthState);

    // Fresh targets are made for each depth, so no pixel of the first pass can satisfy the checks
    // of the second.
    for (const float depth : {0.25f, 1.0f}) {
        auto a = smallTarget(device), b = smallTarget(device);
        auto rtvA = device->createRenderTargetView(a, nullptr), rtvB = device->createRenderTargetView(b, nullptr);
        ASSERT_TRUE(rtvA && rtvB);
        Context* ctx = device->immediateContext();
        RenderTargetView* both[2] = {rtvA.get(), rtvB.get()};
        ctx->setRenderTargets(2, both, dsv.get());
        const float red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1};
        // The second target is cleared first and the first one last. Were the later red clear to
        // spread to everything bound, it would overwrite the green in the second target, and the
        // read below would show it.
        ctx->clearRenderTargetView(rtvB.get(), green);
        ctx->clearRenderTargetView(rtvA.get(), red);
        ctx->clearDepthStencilView(dsv.get(), eClearDepth, depth, 0);
        std::vector<uint8_t> pixels;
        ASSERT_TRUE(ctx->readTexture(b.get(), 0, 0, pixels));
        // Texel 27 of an 8-wide target is (3, 3), away from the edges.
        EXPECT_EQ(pixels[4 * 27 + 0], 0) << "the first target's clear reached the second";
        EXPECT_EQ(pixels[4 * 27 + 1], 255);

        RenderTargetView* first = rtvA.get();
        // The pixel shader writes SV_Target0 alone, so the second target is unbound for the draw
        // while the cleared depth view stays.
        ctx->setRenderTargets(1, &first, dsv.get());
        ctx->setDepthStencilState(depthState.get(), 0);
        Viewport vp;
        vp.width = vp.height = 8;
        ctx->setViewports(1, &vp);
        ctx->setShader(Stage::Vertex, vs.get());
        ctx->setShader(Stage::Pixel, ps.get());
        ctx->setInputLayout(nullptr);
        ctx->setPrimitiveTopology(Topology::TriangleList);
        ctx->draw(3, 0);
        // The depth state is put back to the default because the context is shared with the tests
        // that follow.
        ctx->setDepthStencilState(nullptr, 0);
        ASSERT_TRUE(ctx->readTexture(a.get(), 0, 0, pixels));
        // Green tells the two outcomes apart. Against 0.25 the triangle at 0.5 is hidden and the
        // red clear stays, so green is 0; against 1 it is drawn white and green is 255. Red is 255
        // in both cases, which shows that the target was at least cleared.
        EXPECT_EQ(pixels[4 * 27 + 1], depth < 0.5f ? 0 : 255) << "depth cleared to " << depth;
        EXPECT_EQ(pixels[4 * 27 + 0], 255);
    }
}

// A white triangle over the whole target, placed by its vertex ids alone.
const char* const kWhiteTriangle =
    "float4 vs(uint id : SV_VertexID) : SV_Position\n"
    "{\n"
    "    float2 uv = float2((id << 1) & 2, id & 2);\n"
    "    return float4(uv * float2(2, -2) + float2(-1, 1), 0, 1);\n"
    "}\n"
    "float4 ps() : SV_Target0\n"
    "{\n"
    "    return float4(1, 1, 1, 1);\n"
    "}\n";

// A target bound again as it was is drawn into, and so is one made after
// the one before it was dropped (whose name it may reuse).
TEST(GpuDevice, ATargetMadeAfterOneDroppedIsTheOneDrawnInto) {
    Device* device = testDevice();
    ASSERT_NE(device, nullptr);
    BindingTable table;
    auto vs = device->createShader(compileOrFail(kWhiteTriangle, "vs", "vs_5_0", table));
    auto ps = device->createShader(compileOrFail(kWhiteTriangle, "ps", "ps_5_0", table));
    ASSERT_TRUE(vs && ps);
    Context* ctx = device->immediateContext();
    {
        // The texture and its view go out of scope at the end of this block, which frees their GL
        // names for the next target. They are unbound first so that the context does not keep
        // pointing at them.
        auto first = smallTarget(device);
        auto rtv = device->createRenderTargetView(first, nullptr);
        bindFrame(ctx, rtv.get(), 8, 8, vs.get(), ps.get());
        ctx->draw(3, 0);
        ctx->setRenderTargets(0, nullptr, nullptr);
    }
    for (int round = 0; round < 2; ++round) {
        auto next = smallTarget(device);
        auto rtv = device->createRenderTargetView(next, nullptr);
        bindFrame(ctx, rtv.get(), 8, 8, vs.get(), ps.get());
        // Unbinding and binding the same view again, with no clear in between, checks that a
        // target the context has seen before is attached properly the second time. Viewport,
        // shaders and topology are still those set by bindFrame.
        ctx->setRenderTargets(0, nullptr, nullptr);
        RenderTargetView* again = rtv.get();
        ctx->setRenderTargets(1, &again, nullptr);
        ctx->draw(3, 0);
        std::vector<uint8_t> pixels;
        ASSERT_TRUE(ctx->readTexture(next.get(), 0, 0, pixels));
        // bindFrame cleared this target to 0, so 255 has to come from the draw above. The second
        // round repeats this with a target made after the first round's was dropped.
        EXPECT_EQ(pixels[4 * 27], 255) << "round " << round;
        ctx->setRenderTargets(0, nullptr, nullptr);
    }
}

// Vertex ids of an indexed draw count from its base vertex, as the engine's
// shaders expect: with base vertex 3 the ids are still 0, 1, 2.
TEST(GpuDevice, VertexIdsExcludeTheBaseVertex) {
    // GL's own vertex id includes the base vertex while SV_VertexID does not, so the translated
    // shader has to take it off. Left in, base 3 would give ids 3, 4 and 5, with corners (3, -3),
    // (-1, 1) and (3, 1). That triangle misses the lower left half of the target, where the tested
    // texel lies.
    Device* device = testDevice();
    ASSERT_NE(device, nullptr);
    BindingTable table;
    const std::string src = kWhiteTriangle;
    auto vs = device->createShader(compileOrFail(src, "vs", "vs_5_0", table));
    auto ps = device->createShader(compileOrFail(src, "ps", "ps_5_0", table));
    ASSERT_TRUE(vs && ps);
    auto target = smallTarget(device);
    auto rtv = device->createRenderTargetView(target, nullptr);
    const uint16_t indices[3] = {0, 1, 2};
    BufferDesc bd;
    bd.byteWidth = sizeof(indices);
    bd.bindFlags = eBindIndexBuffer;
    SubresourceData init{indices, 0, 0};
    auto ib = device->createBuffer(bd, &init);

    Context* ctx = device->immediateContext();
    for (int32_t base : {0, 3}) {
        // Binding the frame again clears the target, so the white left by base 0 cannot pass for a
        // result of base 3.
        bindFrame(ctx, rtv.get(), 8, 8, vs.get(), ps.get());
        ctx->setIndexBuffer(ib.get(), eFormatR16Uint, 0);
        ctx->drawIndexed(3, 0, base);
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(ctx->readTexture(target.get(), 0, 0, bytes));
        // Texel (1, 6) has its centre at clip position (-0.625, -0.625), inside the proper
        // triangle and outside the one that shifted ids would give.
        EXPECT_EQ(bytes[(6 * 8 + 1) * 4], 255) << "base vertex " << base;
    }
}

// An indirect draw takes its counts from the buffer at the offset, as a
// dispatch just wrote them: a first instance count of 0 draws nothing, the
// second set (written 1 by the dispatch) draws the triangle.
TEST(GpuDevice, IndirectDrawReadsTheCountsADispatchWrote) {
    Device* device = testDevice();
    ASSERT_NE(device, nullptr);
    BindingTable table;
    const std::string src = kWhiteTriangle;
    auto vs = device->createShader(compileOrFail(src, "vs", "vs_5_0", table));
    auto ps = device->createShader(compileOrFail(src, "ps", "ps_5_0", table));
    auto cs = device->createShader(compileOrFail("RWStructuredBuffer<uint> counts : register(u0);\n"
                                                 "[numthreads(1, 1, 1)]\n"
                                                 "void main(uint3 id : SV_DispatchThreadID)\n"
                                                 "{\n"
                                                 "    counts[5] = 1;\n"
                                                 "}\n",
                                                 "main", "cs_5_0", table));
    ASSERT_TRUE(vs && ps && cs);
    // A set of draw arguments is vertex count, instance count, first vertex and first instance.
    // The sets start at bytes 0 and 16, and both begin with 3 vertices and 0 instances. The
    // shader's counts[5] is the instance count of the second set, so that set draws something only
    // once the dispatch has run.
    const uint32_t counts[8] = {3, 0, 0, 0, 3, 0, 0, 0};
    auto [arguments, uav] = countBuffer(device, counts);
    ASSERT_TRUE(arguments && uav);
    auto target = smallTarget(device);
    auto rtv = device->createRenderTargetView(target, nullptr);

    Context* ctx = device->immediateContext();
    UnorderedAccessView* u = uav.get();
    ctx->setShader(Stage::Compute, cs.get());
    ctx->setUnorderedAccessViews(Stage::Compute, 0, 1, &u);
    ctx->dispatch(1, 1, 1);
    ctx->setShader(Stage::Compute, nullptr);
    // The draw at offset 16 depends on the dispatch's write being visible to the indirect read;
    // with the count uploaded from the CPU it would have 0 instances and leave the texel at 0.
    for (const auto& [offset, expected] : {std::pair<uint32_t, uint8_t>{0, 0}, {16, 255}}) {
        bindFrame(ctx, rtv.get(), 8, 8, vs.get(), ps.get());
        ctx->drawInstancedIndirect(arguments.get(), offset);
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(ctx->readTexture(target.get(), 0, 0, bytes));
        EXPECT_EQ(bytes[(6 * 8 + 1) * 4], expected) << "counts at byte " << offset;
    }
}

// An indirect dispatch runs as many groups as the buffer holds at the
// offset, as an earlier dispatch wrote them: none for zero counts, three
// for the counts it wrote; each group adds one to a total.
TEST(GpuDevice, IndirectDispatchRunsTheGroupsADispatchWrote) {
    Device* device = testDevice();
    ASSERT_NE(device, nullptr);
    BindingTable table;
    auto writer = device->createShader(compileOrFail("RWStructuredBuffer<uint> counts : register(u0);\n"
                                                     "[numthreads(1, 1, 1)]\n"
                                                     "void main(uint3 id : SV_DispatchThreadID)\n"
                                                     "{\n"
                                                     "    counts[4] = 3;\n"
                                                     "    counts[5] = 1;\n"
                                                     "    counts[6] = 1;\n"
                                                     "}\n",
                                                     "main", "cs_5_0", table));
    auto adder = device->createShader(compileOrFail("RWStructuredBuffer<uint> counts : register(u0);\n"
                                                    "[numthreads(1, 1, 1)]\n"
                                                    "void main(uint3 id : SV_DispatchThreadID)\n"
                                                    "{\n"
                                                    "    InterlockedAdd(counts[0], 1);\n"
                                                    "}\n",
                                                    "main", "cs_5_0", table));
    ASSERT_TRUE(writer && adder);
    const uint32_t counts[8] = {0, 0, 1, 1, 0, 0, 0, 0};  // total, then x y z from index 1 and from 4
    auto [arguments, uav] = countBuffer(device, counts);
    ASSERT_TRUE(arguments && uav);

    Context* ctx = device->immediateContext();
    UnorderedAccessView* u = uav.get();
    // The view is bound once and serves both shaders, since changing the compute shader leaves the
    // slot as it is.
    ctx->setUnorderedAccessViews(Stage::Compute, 0, 1, &u);
    ctx->setShader(Stage::Compute, writer.get());
    ctx->dispatch(1, 1, 1);
    ctx->setShader(Stage::Compute, adder.get());
    // 99 is neither of the expected totals, so a read that did not fill the variable would fail
    // the check.
    uint32_t total = 99;
    // Byte 4 is index 1, where x, y and z are 0, 1 and 1. One zero factor is enough for no group
    // to run, and the total stays 0.
    ctx->dispatchIndirect(arguments.get(), 4);
    ASSERT_TRUE(ctx->readBuffer(arguments.get(), 0, 4, &total));
    EXPECT_EQ(total, 0u) << "zero groups";
    // Byte 16 is index 4, where the writer put 3, 1 and 1. That makes three groups of one thread,
    // and the atomic add keeps their increments from overwriting one another. The total is at
    // index 0, outside both argument sets, so counting does not alter the arguments.
    ctx->dispatchIndirect(arguments.get(), 16);
    ASSERT_TRUE(ctx->readBuffer(arguments.get(), 0, 4, &total));
    EXPECT_EQ(total, 3u);
    ctx->setShader(Stage::Compute, nullptr);
}

// Each stage has its own slots: buffers bound on the vertex stage reach the
// vertex shader whatever the pixel stage has in the same slots (nothing,
// though its shader declares the buffers, or other buffers of the same
// declarations that it reads).
TEST(GpuDevice, BufferSlotsArePerStage) {
    Device* device = testDevice();
    ASSERT_NE(device, nullptr);
    BindingTable table;
    std::string src =
        "cbuffer Placement : register(b0) { float4 scale; float4 tint; };\n"
        "StructuredBuffer<float4> records : register(t0);\n"
        "float4 vs(uint id : SV_VertexID) : SV_Position\n"
        "{\n"
        "    float2 uv = float2((id << 1) & 2, id & 2);\n"
        "    return float4((uv * float2(2, -2) + float2(-1, 1)) * scale.xy * records[0].xy, 0, 1);\n"
        "}\n"
        "float4 psWhite() : SV_Target0 { return float4(1, 1, 1, 1); }\n"
        "float4 psTint() : SV_Target0 { return tint * records[0].w; }\n";
    auto vs = device->createShader(compileOrFail(src, "vs", "vs_5_0", table));
    auto psWhite = device->createShader(compileOrFail(src, "psWhite", "ps_5_0", table));
    auto psTint = device->createShader(compileOrFail(src, "psTint", "ps_5_0", table));
    ASSERT_TRUE(vs && psWhite && psTint);

    struct StageBuffers {
        std::shared_ptr<Buffer> constants, records;
        std::shared_ptr<ShaderResourceView> recordView;
    };
    // Builds what one stage needs: a 32-byte constant buffer holding scale and then tint, 16 bytes
    // each to match the cbuffer, and a structured buffer with a single float4 record and its view.
    // The scale fills x and y, which are the parts the vertex shader reads.
    auto stageBuffers = [&](float scale, const float tint[4], const float record[4]) {
        StageBuffers out;
        const float data[8] = {scale, scale, 0, 0, tint[0], tint[1], tint[2], tint[3]};
        BufferDesc cd;
        cd.byteWidth = sizeof(data);
        cd.bindFlags = eBindConstantBuffer;
        SubresourceData constants{data, 0, 0};
        out.constants = device->createBuffer(cd, &constants);
        BufferDesc rd;
        rd.byteWidth = rd.structureByteStride = 16;
        rd.bindFlags = eBindShaderResource;
        SubresourceData records{record, 0, 0};
        out.records = device->createBuffer(rd, &records);
        out.recordView = device->createShaderResourceView(out.records, nullptr);
        return out;
    };
    // The vertex stage's buffers place a full-screen triangle; the pixel
    // stage's would collapse it to a point, and give the tint only to a
    // pixel shader that reads its own.
    const float red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1};
    // The records are chosen so that a mix-up shows in the image. The vertex shader multiplies
    // positions by record.xy: 1 keeps the triangle and 0 shrinks it to a point. The tinting pixel
    // shader multiplies by record.w: its own 1 keeps green, while the vertex stage's 0 would give
    // black.
    const float vertexRecord[4] = {1, 1, 1, 0}, pixelRecord[4] = {0, 0, 0, 1};
    StageBuffers vertexStage = stageBuffers(1.0f, red, vertexRecord);
    StageBuffers pixelStage = stageBuffers(0.0f, green, pixelRecord);
    ASSERT_TRUE(vertexStage.recordView && pixelStage.recordView);
    auto target = smallTarget(device);
    auto rtv = device->createRenderTargetView(target, nullptr);

    struct Case {
        const char* name;
        ShaderStage* pixelShader;
        const StageBuffers* pixelBuffers;
        uint8_t expected[4];
    };
    const Case cases[] = {{"pixel slots empty", psWhite.get(), nullptr, {255, 255, 255, 255}},
                          {"pixel slots hold other buffers", psTint.get(), &pixelStage, {0, 255, 0, 255}}};
    Context* ctx = device->immediateContext();
    auto bind = [&](Stage stage, const StageBuffers* buffers) {
        // A null set still makes the calls with null entries, so the slots are emptied and do not
        // keep the buffers of an earlier case.
        Buffer* constants = buffers ? buffers->constants.get() : nullptr;
        ShaderResourceView* records = buffers ? buffers->recordView.get() : nullptr;
        ctx->setConstantBuffers(stage, 0, 1, &constants);
        ctx->setShaderResources(stage, 0, 1, &records);
    };
    for (const Case& c : cases) {
        bindFrame(ctx, rtv.get(), 8, 8, vs.get(), c.pixelShader);
        // Both stages use slot 0 for constants and slot 0 for records. The pixel stage is bound
        // last, so if the stages shared slots, its buffers or nulls would replace those the vertex
        // shader needs.
        bind(Stage::Vertex, &vertexStage);
        bind(Stage::Pixel, c.pixelBuffers);
        ctx->draw(3, 0);
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(ctx->readTexture(target.get(), 0, 0, bytes));
        const uint8_t* texel = &bytes[(6 * 8 + 1) * 4];
        // Comparing whole vectors makes a failure print all four channels together.
        EXPECT_EQ(std::vector<uint8_t>(texel, texel + 4), std::vector<uint8_t>(c.expected, c.expected + 4)) << c.name;
    }
    // The slots are emptied because the buffers belong to this test and are released when it
    // returns.
    bind(Stage::Vertex, nullptr);
    bind(Stage::Pixel, nullptr);
}

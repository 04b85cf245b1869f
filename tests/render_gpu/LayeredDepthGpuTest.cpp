/*
 * Draws one triangle per instance into a three-slice depth array on the device, then reads the
 * slices back through a second shader into a small colour target. The first shader picks the slice
 * in its vertex stage, and the second turns three stored depths into red, green and blue. The
 * depth array must be unbound as a target before it is read.
 */
#include <gtest/gtest.h>

#include "content/OnePassBlock.h"
#include "support_gpu/EngineGpuTest.h"
#include "render/Shader.h"

// The cascades' device features: a depth array attached layered, cleared
// whole, and drawn into slice by slice from the vertex stage.
TEST_F(EngineGpuTest, LayeredDepthArrayTakesOneSlicePerInstance) {
    gpu::Texture2DDesc d;
    d.width = d.height = 4;
    d.arraySize = 3;
    // The format is typeless because the same memory is seen in two ways: as D32 depth when
    // drawing and as an R32 float when sampling.
    d.format = gpu::eFormatR32Typeless;
    d.bindFlags = gpu::eBindDepthStencil | gpu::eBindShaderResource;
    auto depth = device()->createTexture2D(d, nullptr);
    gpu::DepthStencilViewDesc dd;
    dd.format = gpu::eFormatD32Float;
    // The maximum value asks for all remaining slices, so one view serves both the clear and the
    // layered draw.
    dd.arraySize = UINT32_MAX;
    auto dsv = device()->createDepthStencilView(depth, &dd);
    gpu::ShaderResourceViewDesc sd;
    sd.format = gpu::eFormatR32Float;
    sd.dimension = gpu::ViewDimension::Texture2DArray;
    auto srv = device()->createShaderResourceView(depth, &sd);
    ASSERT_TRUE(dsv && srv);

    // Instance i writes depth 0.25 (i + 1) into slice i.
    std::string casters = write("casters.hlsl",
                                "struct Out\n"
                                "{\n"
                                "    float4 pos : SV_Position;\n"
                                "    uint slice : SV_RenderTargetArrayIndex;\n"
                                "};\n"
                                "Out vs(uint id : SV_VertexID, uint instance : SV_InstanceID)\n"
                                "{\n"
                                "    Out o;\n"
                                "    float2 uv = float2((id << 1) & 2, id & 2);\n"
                                "    o.pos = float4(uv * float2(2, -2) + float2(-1, 1), 0.25 * (instance + 1), 1);\n"
                                "    o.slice = instance;\n"
                                "    return o;\n"
                                "}\n"
                                "void ps()\n"
                                "{\n"
                                "}\n" +
                                    onePassBlock("vs", "ps"));
    Shader* shader = content->load<Shader>(casters);
    ASSERT_NE(shader, nullptr) << (errors.empty() ? "" : errors.front());
    // Depth is cleared to 1, so the written 0.25 and 0.5 are both nearer and can be told from an
    // untouched slice.
    context()->clearDepthStencilView(dsv.get(), gpu::eClearDepth, 1.0f, 0);
    context()->setRenderTargets(0, nullptr, dsv.get());
    gpu::Viewport vp;
    vp.width = vp.height = 4;
    context()->setViewports(1, &vp);
    context()->setDepthStencilState(nullptr, 0);
    context()->setPrimitiveTopology(gpu::Topology::TriangleList);
    shader->getPass(0)->apply();
    context()->drawInstanced(3, 2, 0, 0);  // slices 0 and 1; slice 2 keeps the clear
    shader->getPass(0)->end();
    // A texture cannot be bound for depth writing and for reading at the same time, so the target
    // is released before the reader samples it.
    context()->setRenderTargets(0, nullptr, nullptr);

    std::string reader =
        write("reader.hlsl", std::string("Texture2DArray slices : register(t0);\n") + kFullScreenVS +
                                 "float4 ps(VSOut i) : SV_Target0\n"
                                 "{\n"
                                 "    return float4(slices.Load(int4(1, 1, 0, 0)).r, "
                                 "slices.Load(int4(1, 1, 1, 0)).r, slices.Load(int4(1, 1, 2, 0)).r, 1);\n"
                                 "}\n" +
                                 onePassBlock("fullScreenVS", "ps"));
    Shader* read = content->load<Shader>(reader);
    ASSERT_NE(read, nullptr) << (errors.empty() ? "" : errors.front());
    read->getSRVVariable("slices")->view = srv.get();
    std::shared_ptr<gpu::RenderTargetView> rtv;
    auto target = bindTarget(4, 4, rtv);
    read->getPass(0)->apply();
    context()->draw(3, 0);
    read->getPass(0)->end();
    auto bytes = readBack(target.get());
    // The offset is pixel (1, 1) of a 4-wide picture with 4 bytes per pixel: byte 20. Depth 0.25
    // becomes 63.75 and 0.5 becomes 127.5, so a tolerance of 1 absorbs the rounding.
    EXPECT_NEAR(bytes[(1 * 4 + 1) * 4 + 0], 64, 1);
    EXPECT_NEAR(bytes[(1 * 4 + 1) * 4 + 1], 128, 1);
    EXPECT_EQ(bytes[(1 * 4 + 1) * 4 + 2], 255) << "the whole array was cleared";
    content->release(shader);
    content->release(read);
}

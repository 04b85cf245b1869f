/*
 * Tests the engine's shader layer from source file to pixel. HLSL text is written to a file,
 * content->load compiles it into a Shader, values go in through variable and cell handles looked
 * up by name, and a pass is applied for a draw or dispatch whose output is read back. Constant
 * values stay on the CPU until commitConstantBuffers, which drawPass calls before it applies the
 * pass; a test that draws by hand has to commit for itself. The fixture provides the content and
 * shader managers, and the log that the failure tests search.
 */
#include <chrono>
#include <cstring>
#include <filesystem>

#include "support_gpu/EngineGpuTest.h"
#include "content/OnePassBlock.h"
#include "GpuTestDevice.h"
#include "render/ConstantBuffer.h"
#include "render/Shader.h"
#include "render/ShaderProgram.h"
#include "render/ShaderVariable.h"
#include <glm/vec4.hpp>
#include <thread>

#include "render/IndexBuffer.h"
#include "render/Texture.h"
#include "render/StructuredBuffer.h"
#include "render/VertexBuffer.h"

namespace {
// This pass block is appended to sources that contain kFullScreenVS and name their pixel entry ps;
// shaders with other entry points build their own block.
const std::string kPasses = onePassBlock("fullScreenVS", "ps");

// Uploads the constants, then draws three vertices with the first pass into whatever target is
// bound. The commit comes before apply so that the draw sees the values set since the last one. A
// missing pass fails the test but returns from this helper alone, so the caller carries on.
void drawPass(Shader* shader) {
    shader->commitConstantBuffers();
    ShaderPass* pass = shader->getPass(0);
    ASSERT_NE(pass, nullptr);
    pass->apply();
    D3DGlobals::getInstance()->context->draw(3, 0);
    pass->end();
}

// Points at the four bytes of one texel, assuming 4-byte texels and rows without padding: (5, 5)
// in a 16-wide target starts at (5 * 16 + 5) * 4 = 340. The pointer is good for as long as the
// vector is, which includes a temporary up to the end of the full expression.
const uint8_t* pixel(const std::vector<uint8_t>& bytes, uint32_t width, uint32_t x, uint32_t y) {
    return &bytes[(y * width + x) * 4];
}

// A shader whose vertices carry a position in slot 0 and a colour per
// instance (the "//{i}" mark), with `moreInputs` after it; the pixel takes
// `colour`, worked out from `input`.
std::string instancedColourShader(const std::string& moreInputs, const std::string& colour) {
    // Joins the source from parts, so moreInputs has to hold whole struct members and colour a
    // single expression without its semicolon. With no more inputs the instance record is one
    // float4, 16 bytes; a further float4 makes it 32.
    return "struct VSIn\n"
           "{\n"
           "    float2 position : POSITION;\n"
           "    float4 color : COLOR0; //{i}\n" +
           moreInputs +
           "};\n"
           "struct VSOut\n"
           "{\n"
           "    float4 pos : SV_Position;\n"
           "    float4 color : COLOR0;\n"
           "};\n"
           "VSOut vs(VSIn input)\n"
           "{\n"
           "    VSOut o;\n"
           "    o.pos = float4(input.position, 0, 1);\n"
           "    o.color = " +
           colour +
           ";\n"
           "    return o;\n"
           "}\n"
           "float4 ps(VSOut i) : SV_Target0\n"
           "{\n"
           "    return i.color;\n"
           "}\n" +
           onePassBlock("vs", "ps");
}
}  // namespace

using ShaderGpuTest = EngineGpuTest;

// Both stages declare their texture at t0; each is renumbered for its own
// entry point and samples its own view.
TEST_F(ShaderGpuTest, StagesSampleTheirOwnTexturesAtOneRegister) {
    // The vertex shader passes on red from texA, and the pixel shader takes green from its own
    // texB. A mix-up of the two views would show: the red texture in both stages gives (255, 0),
    // and the green one in both gives (0, 200).
    std::string path = write("stages.hlsl",
                             "Texture2D texA : register(t0);\n"
                             "Texture2D texB : register(t0);\n"
                             "struct VSOut\n"
                             "{\n"
                             "    float4 pos : SV_Position;\n"
                             "    float4 color : COLOR0;\n"
                             "};\n"
                             "VSOut vs(uint id : SV_VertexID)\n"
                             "{\n"
                             "    VSOut o;\n"
                             "    float2 uv = float2((id << 1) & 2, id & 2);\n"
                             "    o.pos = float4(uv * float2(2, -2) + float2(-1, 1), 0, 1);\n"
                             "    o.color = texA.SampleLevel(PointSampler, float2(0.5, 0.5), 0);\n"
                             "    return o;\n"
                             "}\n"
                             "float4 ps(VSOut i) : SV_Target0\n"
                             "{\n"
                             "    return float4(i.color.r, texB.Sample(PointSampler, float2(0.5, 0.5)).g, 0, 1);\n"
                             "}\n" +
                                 onePassBlock("vs", "ps"));
    Shader* shader = content->load<Shader>(path);
    ASSERT_NE(shader, nullptr) << (errors.empty() ? "" : errors.front());
    auto red = solidTexture(255, 0, 0, 255);
    auto green = solidTexture(0, 200, 0, 255);
    // The cell takes a plain pointer, so the textures held in red and green have to outlive the
    // draw.
    shader->getSRVVariable("texA")->view = red.get();
    shader->getSRVVariable("texB")->view = green.get();
    // The view comes back through this pointer and is kept by the test while the target is drawn
    // into.
    std::shared_ptr<gpu::RenderTargetView> rtv;
    auto target = bindTarget(16, 8, rtv);
    drawPass(shader);
    auto bytes = readBack(target.get());
    EXPECT_EQ(pixel(bytes, 16, 5, 5)[0], 255);
    EXPECT_EQ(pixel(bytes, 16, 5, 5)[1], 200);
    content->release(shader);
}

// Variables set by name reach the GPU at the next commit, not before.
TEST_F(ShaderGpuTest, VariablesReachTheGpuAtCommit) {
    std::string path = write("params.hlsl", std::string("cbuffer Params : register(b0)\n"
                                                        "{\n"
                                                        "    float4 m_color;\n"
                                                        "};\n") +
                                                kFullScreenVS +
                                                "float4 ps(VSOut i) : SV_Target0\n"
                                                "{\n"
                                                "    return m_color;\n"
                                                "}\n" +
                                                kPasses);
    Shader* shader = content->load<Shader>(path);
    ASSERT_NE(shader, nullptr) << (errors.empty() ? "" : errors.front());
    std::shared_ptr<gpu::RenderTargetView> rtv;
    auto target = bindTarget(8, 8, rtv);
    drawPass(shader);  // uploads the zeroed buffer

    const float red[4] = {1, 0, 0, 1};
    shader->getConstantBufferVariable("m_color")->set(red);
    // The pass is applied by hand here because drawPass would commit the new colour first. This
    // draw still has to use the zeros uploaded above.
    ShaderPass* pass = shader->getPass(0);
    pass->apply();
    context()->draw(3, 0);
    pass->end();
    EXPECT_EQ(pixel(readBack(target.get()), 8, 3, 3)[0], 0) << "drawn before the commit";

    // Nothing is set again before this draw, so the red that appears is the value that waited on
    // the CPU for a commit.
    drawPass(shader);
    auto bytes = readBack(target.get());
    EXPECT_EQ(pixel(bytes, 8, 3, 3)[0], 255);
    EXPECT_EQ(pixel(bytes, 8, 3, 3)[3], 255);
    content->release(shader);
}

// A constant buffer declared "shared" in two files is one buffer: a value set
// through one shader is what the other draws with.
TEST_F(ShaderGpuTest, SharedConstantBufferIsOneBufferAcrossShaders) {
    // Both files are built from the same declaration text, so the two layouts of the shared buffer
    // agree: m_tint at byte 0 and m_scale at byte 16.
    std::string common = std::string(
                             "shared cbuffer Common : register(b3)\n"
                             "{\n"
                             "    float4 m_tint;\n"
                             "    float m_scale;\n"
                             "};\n") +
                         kFullScreenVS;
    std::string a = write("a.hlsl", common + "float4 ps(VSOut i) : SV_Target0\n{\n    return m_tint;\n}\n" + kPasses);
    std::string b =
        write("b.hlsl", common + "float4 ps(VSOut i) : SV_Target0\n{\n    return m_tint * m_scale;\n}\n" + kPasses);
    Shader* first = content->load<Shader>(a);
    Shader* second = content->load<Shader>(b);
    ASSERT_TRUE(first && second) << (errors.empty() ? "" : errors.front());
    ShaderVariable* tint = first->getConstantBufferVariable("m_tint");
    // Equal locations mean that both variables write to the same CPU memory, not to two copies
    // with equal contents. The next two checks say the same of the buffer object and of the handle
    // the manager gives out.
    EXPECT_EQ(tint->getLocation(), second->getConstantBufferVariable("m_tint")->getLocation());
    EXPECT_EQ(first->getProgram()->constantBuffers.at("Common"), second->getProgram()->constantBuffers.at("Common"));
    EXPECT_EQ(manager->getSharedVariable("m_scale"), second->getConstantBufferVariable("m_scale"));

    const float value[4] = {0.2f, 0.4f, 0.6f, 1.0f};
    tint->set(value);
    // The scale is set through the first shader although only the second one's pixel code reads
    // it. Left at 0 it would turn the second shader's output black, so the colour shows that this
    // value crossed over too.
    first->getConstantBufferVariable("m_scale")->set(1.0f);
    first->commitConstantBuffers();
    std::shared_ptr<gpu::RenderTargetView> rtv;
    auto target = bindTarget(8, 8, rtv);
    drawPass(second);
    auto bytes = readBack(target.get());
    // A scale of 1 leaves the tint as it is: 0.2, 0.4 and 0.6 times 255 are 51, 102 and 153.
    EXPECT_NEAR(pixel(bytes, 8, 2, 2)[0], 51, 1);
    EXPECT_NEAR(pixel(bytes, 8, 2, 2)[1], 102, 1);
    EXPECT_NEAR(pixel(bytes, 8, 2, 2)[2], 153, 1);
    content->release(first);
    content->release(second);
    // The buffer stays with the manager after both shaders are gone.
    EXPECT_NE(manager->getSharedVariable("m_tint"), nullptr);
}

namespace {
// Matches the HLSL Record field by field: 4 + 4 + 8 = 16 bytes with no padding. The size is
// asserted because the buffer's stride has to equal the shader's, and because the test compares
// whole records with memcmp.
struct Record {
    float a;
    uint32_t b;
    float c[2];
};
static_assert(sizeof(Record) == 16);
// Begins like Record but ends in four floats, which makes 4 + 4 + 16 = 24 bytes and so a stride
// the copy shader does not accept.
struct WideRecord {
    float a;
    uint32_t b;
    float c[4];
};

// One group of four threads copies four records, one per thread, and also leaves each record's
// first float in a row of the image. A single dispatch thus writes to a buffer and an image bound
// at u0 and u1.
const char* kCopyShader =
    "struct Record\n"
    "{\n"
    "    float a;\n"
    "    uint b;\n"
    "    float2 c;\n"
    "};\n"
    "StructuredBuffer<Record> input : register(t0);\n"
    "RWStructuredBuffer<Record> output : register(u0);\n"
    "RWTexture2D<float4> image : register(u1);\n"
    "[numthreads(4, 1, 1)]\n"
    "void copyCS(uint3 id : SV_DispatchThreadID)\n"
    "{\n"
    "    output[id.x] = input[id.x];\n"
    "    image[uint2(id.x, 0)] = float4(input[id.x].a, 0.25, 0, 1);\n"
    "}\n"
    "passes\n"
    "{\n"
    "    pass Copy\n"
    "    {\n"
    "        CS: copyCS\n"
    "    }\n"
    "}\n";
}  // namespace

// A compute pass copies structured records byte for byte and writes an
// RGBA16F image; a buffer whose records differ from the shader's is refused.
TEST_F(ShaderGpuTest, ComputePassRoundTripsRecordsAndRefusesOtherStrides) {
    Shader* shader = content->load<Shader>(write("copy.hlsl", kCopyShader));
    ASSERT_NE(shader, nullptr) << (errors.empty() ? "" : errors.front());
    // The second record's integer has all bits set, a pattern that is not a number when taken for
    // a float. It has to arrive unchanged, so the copy must not treat that field as a float.
    const Record records[4] = {{1.5f, 7, {2, 3}}, {-4, 0xFFFFFFFFu, {5, 6}}, {0.25f, 9, {7, 8}}, {8, 10, {9, 10}}};
    StructuredBuffer<Record> in, out;
    // The input is immutable and can only be read by the GPU, so it gets no unordered access view.
    // The output uses default usage, which gives it the view that the shader writes through.
    ASSERT_TRUE(in.create(4, records, gpu::Usage::Immutable));
    ASSERT_TRUE(out.create(4, nullptr, gpu::Usage::Default));
    EXPECT_EQ(in.getUAV(), nullptr);
    EXPECT_NE(out.getUAV(), nullptr);

    gpu::Texture2DDesc d;
    d.width = 4;
    d.height = 1;
    d.format = gpu::eFormatR16G16B16A16Float;
    d.bindFlags = gpu::eBindUnorderedAccess | gpu::eBindShaderResource;
    auto image = device()->createTexture2D(d, nullptr);
    auto imageView = device()->createUnorderedAccessView(image, nullptr);

    shader->getSRVVariable("input")->view = in.getSRV();
    shader->getUAVVariable("output")->view = out.getUAV();
    shader->getUAVVariable("image")->view = imageView.get();
    ShaderPass* pass = shader->getPass(0);
    pass->apply();
    // One group of four threads covers all four records and the four texels of the image.
    context()->dispatch(1, 1, 1);
    pass->end();

    Record back[4];
    ASSERT_TRUE(context()->readBuffer(out.getBuffer(), 0, sizeof(back), back));
    EXPECT_EQ(std::memcmp(back, records, sizeof(records)), 0);
    std::vector<uint8_t> texels;
    ASSERT_TRUE(context()->readTexture(image.get(), 0, 0, texels));
    uint16_t h[4];
    // Texel 3 starts at byte 3 * 8 = 24 and was written by the last thread, from records[3].a,
    // which is 8. Both 8 and 0.25 are exact in half precision.
    std::memcpy(h, &texels[3 * 8], 8);
    EXPECT_EQ(h[0], toHalf(8.0f));
    EXPECT_EQ(h[1], toHalf(0.25f));

    StructuredBuffer<WideRecord> wide;
    WideRecord wideRecords[4] = {};
    // 42 is a mark: if the dispatch ran on the wide buffer after all, it would turn up as the
    // first float of the output.
    wideRecords[0].a = 42;
    ASSERT_TRUE(wide.create(4, wideRecords, gpu::Usage::Immutable));
    StructuredBuffer<Record> untouched;
    ASSERT_TRUE(untouched.create(4, nullptr, gpu::Usage::Default));
    const float zero[4] = {0, 0, 0, 0};
    // The output was created without data, so it is cleared to give the last check a known value
    // to find untouched.
    context()->clearUnorderedAccessViewFloat(untouched.getUAV(), zero);
    shader->getSRVVariable("input")->view = wide.getSRV();
    shader->getUAVVariable("output")->view = untouched.getUAV();
    // The pass handle from before is used again; changing the cells' views is enough for the next
    // apply to pick up the other buffers.
    pass->apply();
    context()->dispatch(1, 1, 1);
    pass->end();
    EXPECT_TRUE(logged("records of 16 bytes")) << "the refusal names the record size";
    EXPECT_TRUE(logged("copy.hlsl")) << "and the shader";
    Record result[4];
    ASSERT_TRUE(context()->readBuffer(untouched.getBuffer(), 0, sizeof(result), result));
    EXPECT_EQ(result[0].a, 0.0f);
    content->release(shader);
}

// Sources the HLSL front end would crash on, or cannot compile, fail the
// shader with log lines; the program carries on and later shaders load.
TEST_F(ShaderGpuTest, FailedShadersAreReportedAndTheProgramCarriesOn) {
    // A case is the part of the source after the vertex shader, and a piece of text that the log
    // has to contain once loading has failed.
    struct Case {
        const char* body;
        const char* expected;
    };
    const Case cases[] = {
        {"float4 ps(VSOut i) : SV_Target0\n{\n    int2x3 m = (int2x3)0;\n    return float4(m[0][0], 0, 0, 1);\n}\n",
         "integer matrix"},
        {"float4 ps(VSOut i) : SV_Target0\n{\n    return undefinedThing;\n}\n", "undefinedThing"},
        // The line the author wrote, not the line in the rewritten text.
        {"float4 ps(VSOut i) : SV_Target0\n{\n    return undefinedThing;\n}\n", "bad.hlsl:15: 'undefinedThing'"},
        // HLSL packs the float3 at offset 4; std140 cannot express that. The
        // line names the file and the entry point that reads the buffer (the
        // vertex stage, which does not, leaves it out).
        {"cbuffer Packed : register(b0)\n{\n    float m_a;\n    float3 m_b;\n};\n"
         "float4 ps(VSOut i) : SV_Target0\n{\n    return float4(m_b, m_a);\n}\n",
         "bad.hlsl:ps: Buffer block cannot be expressed"},
    };
    // All cases use one path, so each starts with an empty log and ends by clearing the content
    // folder. Without the first, a line from an earlier case could satisfy a check; the second
    // makes the next case load its own text.
    for (const Case& c : cases) {
        log.clear();
        std::string path = write("bad.hlsl", std::string(kFullScreenVS) + c.body + kPasses);
        EXPECT_EQ(content->load<Shader>(path), nullptr);
        EXPECT_TRUE(logged(c.expected)) << c.expected << " in " << ::testing::PrintToString(log);
        EXPECT_TRUE(logged("Failed to compile")) << c.expected;
        EXPECT_TRUE(logged("compilation failed!"));
        content->clearFolder(content->getRoot());
    }
    // A valid shader is loaded last to show that the failures left the compiler and the content
    // manager usable.
    std::string good = write(
        "good.hlsl", std::string(kFullScreenVS) + "float4 ps(VSOut i) : SV_Target0\n{\n    return 1;\n}\n" + kPasses);
    Shader* shader = content->load<Shader>(good);
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(shader->getPassCount(), 1u);
    content->release(shader);
}

// A buffer no entry point reads is left out of the code, so a layout GL
// cannot express fails nothing; the buffers that are read keep their
// variables and offsets.
TEST_F(ShaderGpuTest, UnusedBuffersAreLeftOutAndUsedOnesKeepTheirLayout) {
    // Packed has the layout that fails in the test above, a float3 straight after a float, but ps
    // does not read it here. Used is read and has to keep its place at b1 even though the buffer
    // at b0 is gone.
    Shader* shader = content->load<Shader>(
        write("unused.hlsl", std::string(kFullScreenVS) +
                                 "cbuffer Packed : register(b0)\n{\n    float m_a;\n    float3 m_b;\n};\n"
                                 "cbuffer Used : register(b1)\n{\n    float m_first;\n    float4 m_color;\n};\n"
                                 "float4 ps(VSOut i) : SV_Target0\n{\n    return m_color * m_first;\n}\n" +
                                 kPasses));
    ASSERT_NE(shader, nullptr) << ::testing::PrintToString(errors);
    ShaderVariable* color = shader->getConstantBufferVariable("m_color");
    ShaderVariable* first = shader->getConstantBufferVariable("m_first");
    ASSERT_FALSE(color->empty());
    // m_first takes bytes 0 to 3. A float4 may not cross a 16-byte boundary, so m_color moves up
    // to byte 16 and bytes 4 to 15 stay unused.
    EXPECT_EQ(static_cast<uint8_t*>(color->getLocation()) - static_cast<uint8_t*>(first->getLocation()), 16);
    std::shared_ptr<gpu::RenderTargetView> rtv;
    auto target = bindTarget(4, 4, rtv);
    // m_first multiplies the colour, so green appears only if both variables reach the places the
    // shader reads them from.
    first->set(1.0f);
    color->set(glm::vec4(0, 1, 0, 1));
    drawPass(shader);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(context()->readTexture(target.get(), 0, 0, bytes));
    EXPECT_EQ(pixel(bytes, 4, 1, 1)[1], 255);
    EXPECT_EQ(pixel(bytes, 4, 1, 1)[0], 0);
    content->release(shader);
}

// Placeholders for missing names are added under the shader services' lock:
// cell threads look variables up while the main thread does.
TEST_F(ShaderGpuTest, MissingVariablesAreAddedUnderTheServicesLock) {
    Shader* shader = content->load<Shader>(write(
        "plain.hlsl", std::string(kFullScreenVS) + "float4 ps(VSOut i) : SV_Target0\n{\n    return 1;\n}\n" + kPasses));
    ASSERT_NE(shader, nullptr);
    int checked = 0, heldElsewhere = 0;
    // The warning about a missing name is written in the middle of the lookup, so this sink runs
    // at the moment the lock is in question. Other log lines are passed over.
    DebugOutput::getInstance()->setNarrowSink([&](int, int, const std::string& text) {
        if (text.find("nonexistant constant buffer variable") == std::string::npos)
            return;
        ++checked;
        // The lock is tried from a second thread because a try on the thread that already holds it
        // would prove nothing. If the try succeeds, the lock is given back at once, and the failed
        // count below tells that it was free.
        std::thread other([&] {
            if (manager->lock().try_lock())
                manager->lock().unlock();
            else
                ++heldElsewhere;
        });
        // Joining here keeps the thread inside the callback, so the counters need no protection of
        // their own and are final when the lookup returns.
        other.join();
    });
    shader->getConstantBufferVariable("m_missing");
    // Shows that the sink saw the warning exactly once; without it, a lock that was never tested
    // could not be told from one that was free.
    EXPECT_EQ(checked, 1);
    EXPECT_EQ(heldElsewhere, 1) << "the lookup held the lock while it added the placeholder";
    content->release(shader);
}

// A missing variable warns each time and gives a distinct empty handle whose
// sets do nothing; missing cells are none.
TEST_F(ShaderGpuTest, MissingNamesGiveEmptyHandles) {
    Shader* shader = content->load<Shader>(write(
        "plain.hlsl", std::string(kFullScreenVS) + "float4 ps(VSOut i) : SV_Target0\n{\n    return 1;\n}\n" + kPasses));
    ASSERT_NE(shader, nullptr);
    // The same missing name is looked up twice. The first lookup must not make the name count as
    // existing, so the second warns again and gives another handle.
    ShaderVariable* a = shader->getConstantBufferVariable("m_missing");
    ShaderVariable* b = shader->getConstantBufferVariable("m_missing");
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    EXPECT_TRUE(a->empty());
    // Setting an empty handle has to be harmless, which lets callers set variables without first
    // asking whether the shader has them.
    a->set(1.0f);
    int warnings = 0;
    for (const std::string& l : log)
        warnings += l.find("Getting nonexistant constant buffer variable 'm_missing'") != std::string::npos;
    EXPECT_EQ(warnings, 2);
    // Missing cells are null, unlike missing variables, so a caller has to check the pointer
    // before it assigns a view.
    EXPECT_EQ(shader->getSRVVariable("nothing"), nullptr);
    EXPECT_EQ(shader->getUAVVariable("nothing"), nullptr);
    EXPECT_TRUE(logged("Getting nonexistant SRV variable 'nothing'"));
    content->release(shader);
}

// Vertex and per-instance slots come from the input struct; the default
// rasterizer state culls counter-clockwise (back) faces.
TEST_F(ShaderGpuTest, InputSlotsFeedVerticesAndInstances) {
    std::string path = write("layout.hlsl", instancedColourShader("", "input.color"));
    Shader* shader = content->load<Shader>(path);
    ASSERT_NE(shader, nullptr) << (errors.empty() ? "" : errors.front());
    struct Position {
        float x, y;
    };
    // In the order 0, 1, 2 these corners run clockwise on screen and cover the whole target.
    const Position corners[3] = {{-1, 1}, {3, 1}, {-1, -3}};
    const float green[4] = {0, 1, 0, 1};
    VertexBuffer<Position> vertices;
    vertices.create(corners, 3, false);
    VertexBuffer<float[4]> instances;
    // The single instance record is one float[4], so the address of the array is passed with a
    // count of 1.
    instances.create(&green, 1, true);

    struct Case {
        uint16_t indices[3];
        uint8_t expectedGreen;
    };
    // Swapping the last two indices turns the same triangle round, so it counts as a back face and
    // is culled. Green then stays at 0, while the first order draws it at 255.
    const Case cases[] = {{{0, 1, 2}, 255}, {{0, 2, 1}, 0}};
    for (const Case& c : cases) {
        IndexBuffer indices;
        ASSERT_TRUE(indices.create(c.indices, 3, gpu::eFormatR16Uint));
        std::shared_ptr<gpu::RenderTargetView> rtv;
        auto target = bindTarget(8, 8, rtv);
        gpu::Buffer* buffers[2] = {vertices.getBuffer(), instances.getBuffer()};
        // Slot 0 steps 8 bytes per vertex and slot 1 steps 16 bytes per instance. The shader's
        // "//{i}" mark is what puts the colour in slot 1, so the order of the buffers here has to
        // match.
        uint32_t strides[2] = {sizeof(Position), sizeof(float[4])}, offsets[2] = {0, 0};
        context()->setVertexBuffers(0, 2, buffers, strides, offsets);
        indices.bind();
        shader->getPass(0)->apply();
        // Three indices and one instance: all three vertices take the same colour record.
        context()->drawIndexedInstanced(3, 1, 0, 0, 0);
        shader->getPass(0)->end();
        EXPECT_EQ(pixel(readBack(target.get()), 8, 4, 4)[1], c.expectedGreen);
    }
    content->release(shader);
}

// A layout reading past the records bound to its slot (a shader built for a
// longer record than the program packs) draws nothing and says so, instead
// of reading each record's tail from the next one.
TEST_F(ShaderGpuTest, ALayoutLongerThanItsBoundRecordsIsNotDrawn) {
    std::string path =
        write("longer.hlsl", instancedColourShader("    float4 tint : COLOR1;\n", "input.color * input.tint"));
    Shader* shader = content->load<Shader>(path);
    ASSERT_NE(shader, nullptr) << (errors.empty() ? "" : errors.front());
    // The same full-screen triangle as above in its front-facing order, so culling cannot be the
    // reason for an empty target here.
    const float corners[3][2] = {{-1, 1}, {3, 1}, {-1, -3}};
    VertexBuffer<float[2]> vertices;
    vertices.create(corners, 3, false);
    // Two instances' worth of green records, each followed by a white one.
    const float records[4][4] = {{0, 1, 0, 1}, {1, 1, 1, 1}, {0, 1, 0, 1}, {1, 1, 1, 1}};
    VertexBuffer<float[4]> instances;
    instances.create(records, 4, true);
    struct Case {
        uint32_t stride;
        uint8_t expectedGreen;
    };
    // The layout reads a colour and a tint, 16 + 16 = 32 bytes per instance. With a stride of 32
    // the first instance multiplies green by white and gives 255. With a stride of 16 the first
    // instance would find the same bytes and also give green, so a 0 there means that the draw was
    // refused and not that it read other data.
    for (const Case& c : {Case{32, 255}, Case{16, 0}}) {
        std::shared_ptr<gpu::RenderTargetView> rtv;
        auto target = bindTarget(8, 8, rtv);
        gpu::Buffer* buffers[2] = {vertices.getBuffer(), instances.getBuffer()};
        uint32_t strides[2] = {sizeof(float[2]), c.stride}, offsets[2] = {0, 0};
        context()->setVertexBuffers(0, 2, buffers, strides, offsets);
        shader->getPass(0)->apply();
        context()->drawInstanced(3, 1, 0, 0);
        shader->getPass(0)->end();
        EXPECT_EQ(pixel(readBack(target.get()), 8, 4, 4)[1], c.expectedGreen) << c.stride << "-byte records";
    }
    // The message counts the bytes the layout reads, 32, and names slot 1, the instance slot; slot
    // 0 holds records of the right length.
    EXPECT_TRUE(logged("reads 32 bytes of each record of vertex slot 1")) << "the refusal names the record size";
    EXPECT_TRUE(logged("longer.hlsl")) << "and the shader";
    content->release(shader);
}

// Shaders and textures loaded on a worker thread (cells build their foliage
// there) get their GL objects on the main thread before first use.
TEST_F(ShaderGpuTest, WorkerThreadLoadsAreRealisedOnTheMainThread) {
    std::string path = write("worker.hlsl", std::string("Texture2D picture : register(t0);\n"
                                                        "cbuffer Tint : register(b0)\n"
                                                        "{\n"
                                                        "    float4 m_tint;\n"
                                                        "};\n") +
                                                kFullScreenVS +
                                                "float4 ps(VSOut i) : SV_Target0\n"
                                                "{\n"
                                                "    return picture.Sample(PointSampler, i.uv) * m_tint;\n"
                                                "}\n" +
                                                kPasses);
    // 1x1 uncompressed TGA: (10, 120, 240, 255).
    const char tga[] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 32, 0x28, char(240), 120, 10, char(255)};
    // The length is passed because the data contains zero bytes, and a string made from the
    // pointer alone would end at the first of them.
    write("pixel.tga", std::string(tga, sizeof(tga)));
    Shader* shader = nullptr;
    Texture* texture = nullptr;
    // The worker loads both assets and sets a variable before the main thread has touched the
    // shader. At that point the value can only go to the CPU copy, and the commit in drawPass
    // uploads it later.
    std::thread worker([&] {
        shader = content->load<Shader>(path);
        texture = content->load<Texture>("pixel.tga");
        if (shader)
            shader->getConstantBufferVariable("m_tint")->set(glm::vec4(1, 1, 1, 1));
    });
    // The join makes the two pointers and the tint written by the worker visible here before they
    // are used.
    worker.join();
    // Flushing the queue on this thread brings out lines logged by the worker, so a failed load
    // can show its error in the check below.
    DebugOutput::getInstance()->flushQueue();
    ASSERT_NE(shader, nullptr) << (errors.empty() ? "" : errors.front());
    ASSERT_NE(texture, nullptr);
    shader->getSRVVariable("picture")->view = texture->getSRV();
    std::shared_ptr<gpu::RenderTargetView> rtv;
    auto target = bindTarget(4, 4, rtv);
    // The first use of both assets, on the main thread. A tint of 1 leaves the texel unchanged, so
    // the three colour bytes can be compared exactly.
    drawPass(shader);
    auto bytes = readBack(target.get());
    EXPECT_EQ(pixel(bytes, 4, 1, 1)[0], 10);
    EXPECT_EQ(pixel(bytes, 4, 1, 1)[1], 120);
    EXPECT_EQ(pixel(bytes, 4, 1, 1)[2], 240);
    content->release(texture);
    content->release(shader);
}

// Matrices are row-major: the bytes of a CPU matrix, row after row, are what
// mul(vector, matrix) reads; a float after a float3 shares its 16 bytes.
TEST_F(ShaderGpuTest, MatricesAreRowMajorAndPackingFollowsHlsl) {
    std::string path =
        write("matrix.hlsl", std::string("cbuffer Transform : register(b0)\n"
                                         "{\n"
                                         "    float4x4 m_matrix;\n"
                                         "    float3 m_offset;\n"
                                         "    float m_alpha;\n"
                                         "};\n") +
                                 kFullScreenVS +
                                 "float4 ps(VSOut i) : SV_Target0\n"
                                 "{\n"
                                 "    float4 v = mul(float4(1, 2, 3, 1), m_matrix) + float4(m_offset, 0);\n"
                                 "    return float4(v.xyz / 255.0, m_alpha);\n"
                                 "}\n" +
                                 kPasses);
    Shader* shader = content->load<Shader>(path);
    ASSERT_NE(shader, nullptr) << (errors.empty() ? "" : errors.front());
    // The scale is on the diagonal and the translation 5, 6, 7 in the fourth row, as mul(vector,
    // matrix) expects. Read the other way round, the translation would end up in w and red would
    // be 10 + 1 = 11 instead of 16.
    const float rows[16] = {10, 0, 0, 0, 0, 20, 0, 0, 0, 0, 30, 0, 5, 6, 7, 1};
    shader->getConstantBufferVariable("m_matrix")->set(rows);
    const float offset[3] = {1, 1, 1};
    shader->getConstantBufferVariable("m_offset")->set(offset);
    shader->getConstantBufferVariable("m_alpha")->set(0.5f);
    // m_offset fills 12 bytes and the float fits into the 4 left in the same 16, so m_alpha
    // follows directly. Placed in a register of its own it would be 16 bytes further on.
    EXPECT_EQ(shader->getConstantBufferVariable("m_alpha")->getLocation() -
                  shader->getConstantBufferVariable("m_offset")->getLocation(),
              12);
    std::shared_ptr<gpu::RenderTargetView> rtv;
    auto target = bindTarget(4, 4, rtv);
    drawPass(shader);
    auto bytes = readBack(target.get());
    // The shader divides by 255 and the target multiplies by it again, so the bytes read back are
    // the computed numbers themselves.
    EXPECT_EQ(pixel(bytes, 4, 1, 1)[0], 16);  // 1 * 10 + 5 + 1
    EXPECT_EQ(pixel(bytes, 4, 1, 1)[1], 47);  // 2 * 20 + 6 + 1
    EXPECT_EQ(pixel(bytes, 4, 1, 1)[2], 98);  // 3 * 30 + 7 + 1
    EXPECT_NEAR(pixel(bytes, 4, 1, 1)[3], 128, 1);
    content->release(shader);
}

// A depth target read through the comparison sampler: the reference is
// compared with the stored depth (less or equal passes).
TEST_F(ShaderGpuTest, ComparisonSamplerComparesDepth) {
    std::string path = write("shadow.hlsl", std::string("Texture2D shadowMap : register(t0);\n"
                                                        "cbuffer Compare : register(b0)\n"
                                                        "{\n"
                                                        "    float4 m_reference;\n"
                                                        "};\n") +
                                                kFullScreenVS +
                                                "float4 ps(VSOut i) : SV_Target0\n"
                                                "{\n"
                                                "    float lit = shadowMap.SampleCmpLevelZero(ComparisonSampler, i.uv, "
                                                "m_reference.x);\n"
                                                "    return float4(lit, 0, 0, 1);\n"
                                                "}\n" +
                                                kPasses);
    Shader* shader = content->load<Shader>(path);
    ASSERT_NE(shader, nullptr) << (errors.empty() ? "" : errors.front());
    gpu::Texture2DDesc d;
    d.width = d.height = 4;
    // The typeless format lets one texture be seen in two ways: as D32 depth by the view that is
    // cleared, and as R32 float by the view that the shader samples.
    d.format = gpu::eFormatR32Typeless;
    d.bindFlags = gpu::eBindDepthStencil | gpu::eBindShaderResource;
    auto depth = device()->createTexture2D(d, nullptr);
    gpu::DepthStencilViewDesc dd;
    dd.format = gpu::eFormatD32Float;
    auto dsv = device()->createDepthStencilView(depth, &dd);
    gpu::ShaderResourceViewDesc sd;
    sd.format = gpu::eFormatR32Float;
    auto srv = device()->createShaderResourceView(depth, &sd);
    ASSERT_TRUE(dsv && srv);
    // The whole map is set to depth 0.5, so the result does not depend on where it is sampled or
    // on filtering.
    context()->clearDepthStencilView(dsv.get(), gpu::eClearDepth, 0.5f, 0);
    shader->getSRVVariable("shadowMap")->view = srv.get();
    // 0.4 is less than the stored 0.5, so the comparison passes and gives 1, stored as 255. 0.6 is
    // greater and gives 0.
    for (auto [reference, expected] : {std::pair{0.4f, 255}, std::pair{0.6f, 0}}) {
        std::shared_ptr<gpu::RenderTargetView> rtv;
        auto target = bindTarget(4, 4, rtv);
        // The shader reads x alone, but the variable is a float4 and is set with all four values.
        const float ref[4] = {reference, 0, 0, 0};
        shader->getConstantBufferVariable("m_reference")->set(ref);
        drawPass(shader);
        EXPECT_EQ(pixel(readBack(target.get()), 4, 2, 2)[0], expected) << reference;
    }
    content->release(shader);
}

// Varyings pass vertex -> geometry -> pixel stage by semantic.
TEST_F(ShaderGpuTest, GeometryStageSitsBetweenVertexAndPixel) {
    // The vertex shader gives green without red, and the geometry shader sets red to 1 while it
    // passes the other members on. Red in the result thus proves that the extra stage ran, and
    // green and uv prove that values from the vertex stage came through it.
    std::string path = write("geometry.hlsl",
                             "struct VSOut\n"
                             "{\n"
                             "    float4 pos : SV_Position;\n"
                             "    float4 color : COLOR0;\n"
                             "    float2 uv : TEXCOORD0;\n"
                             "};\n"
                             "VSOut vs(uint id : SV_VertexID)\n"
                             "{\n"
                             "    VSOut o;\n"
                             "    o.uv = float2((id << 1) & 2, id & 2);\n"
                             "    o.pos = float4(o.uv * float2(2, -2) + float2(-1, 1), 0, 1);\n"
                             "    o.color = float4(0, 1, 0, 1);\n"
                             "    return o;\n"
                             "}\n"
                             "[maxvertexcount(3)]\n"
                             "void gs(triangle VSOut input[3], inout TriangleStream<VSOut> stream)\n"
                             "{\n"
                             "    for (int i = 0; i < 3; ++i)\n"
                             "    {\n"
                             "        VSOut o = input[i];\n"
                             "        o.color.r = 1;\n"
                             "        stream.Append(o);\n"
                             "    }\n"
                             "}\n"
                             "float4 ps(VSOut i) : SV_Target0\n"
                             "{\n"
                             "    return float4(i.color.rg, i.uv.x < 0.5 ? 1 : 0, 1);\n"
                             "}\n" +
                                 onePassBlock("vs", "ps", "gs"));
    Shader* shader = content->load<Shader>(path);
    ASSERT_NE(shader, nullptr) << (errors.empty() ? "" : errors.front());
    std::shared_ptr<gpu::RenderTargetView> rtv;
    auto target = bindTarget(8, 8, rtv);
    drawPass(shader);
    auto bytes = readBack(target.get());
    EXPECT_EQ(pixel(bytes, 8, 1, 4)[0], 255) << "the geometry stage ran";
    EXPECT_EQ(pixel(bytes, 8, 1, 4)[1], 255);
    // Inside the target uv.x runs from 0 to 1. Column 1 has 1.5 / 8, about 0.19, and gives blue
    // 255; column 6 has 6.5 / 8, about 0.81, and gives 0.
    EXPECT_EQ(pixel(bytes, 8, 1, 4)[2], 255) << "left quarter: uv.x < 0.5";
    EXPECT_EQ(pixel(bytes, 8, 6, 4)[2], 0);
    content->release(shader);
}

// "Reload Assets" recompiles a changed shader in place: the pass, variable and
// cell handles a renderer took at load keep working on the new program (a
// moved variable keeps its value, a cell its view), a variable the new source
// drops turns into an empty handle, and a source that fails to compile leaves
// the earlier program drawing.
TEST_F(ShaderGpuTest, ReloadedShaderKeepsTheHandlesRenderersHold) {
    // Builds versions of one shader that differ in the cbuffer's members and in the returned
    // expression. The texture, the buffer's name and register, and the entry points stay the same,
    // so a reload has matching names to carry over.
    auto source = [](const char* members, const char* result) {
        return std::string("Texture2D tint : register(t0);\ncbuffer Params : register(b0)\n{\n") + members + "};\n" +
               kFullScreenVS + "float4 ps(VSOut i) : SV_Target0\n{\n    return " + result + ";\n}\n" + kPasses;
    };
    std::string path = write("reload.hlsl", source("    float4 m_color;\n    float4 m_gone;\n",
                                                   "m_color * tint.Sample(PointSampler, float2(0.5, 0.5)) + m_gone"));
    // The file is dated 100 seconds back before the first load. The later writes are dated ahead,
    // so they count as changed even where file times are coarse or the test runs within one clock
    // tick.
    std::filesystem::last_write_time(full(path),
                                     std::filesystem::file_time_type::clock::now() - std::chrono::seconds(100));
    Shader* shader = content->load<Shader>(path);
    ASSERT_NE(shader, nullptr) << (errors.empty() ? "" : errors.front());
    // These handles are taken once and used through the reloads below, as a renderer would keep
    // them.
    ShaderPass* pass = shader->getPass(0);
    ShaderVariable* color = shader->getConstantBufferVariable("m_color");
    ShaderVariable* gone = shader->getConstantBufferVariable("m_gone");
    SRVCell* tint = shader->getSRVVariable("tint");
    ASSERT_TRUE(pass && tint && !color->empty() && !gone->empty());
    auto white = solidTexture(255, 255, 255, 255);
    tint->view = white.get();
    // m_gone is added to the colour, so it is set to zero to leave red alone in the first image.
    const float red[4] = {1, 0, 0, 1}, none[4] = {0, 0, 0, 0};
    color->set(red);
    gone->set(none);
    std::shared_ptr<gpu::RenderTargetView> rtv;
    auto target = bindTarget(8, 8, rtv);
    drawPass(shader);
    EXPECT_EQ(pixel(readBack(target.get()), 8, 3, 3)[0], 255);

    // The new source moves m_color behind another member, swizzles it and drops m_gone.
    auto touch = [&](const std::string& text, int seconds) {
        // The time is set after the write, since writing the file sets it to the present. The two
        // reloads use 100 and 200 seconds, so the second version is newer than the first.
        write("reload.hlsl", text);
        std::filesystem::last_write_time(
            full(path), std::filesystem::file_time_type::clock::now() + std::chrono::seconds(seconds));
    };
    // m_color moves from byte 0 to byte 16 and has to take its value along. The kept red (1, 0, 0,
    // 1) read as bgra is (0, 0, 1, 1), so blue marks the new program drawing with the old value.
    // m_first is not set and has to be zero for this to hold.
    touch(source("    float4 m_first;\n    float4 m_color;\n",
                 "m_color.bgra * tint.Sample(PointSampler, float2(0.5, 0.5)) + m_first"),
          100);
    content->reloadFolder(content->getRoot());
    EXPECT_TRUE(shader->isLoaded());
    // The addresses are compared, not the contents: the reload has to update the objects in place,
    // because pointers held elsewhere are not told about it.
    EXPECT_EQ(shader->getPass(0), pass);
    EXPECT_EQ(shader->getConstantBufferVariable("m_color"), color);
    EXPECT_EQ(shader->getSRVVariable("tint"), tint);
    EXPECT_TRUE(gone->empty());
    gone->set(red);  // ignored, and harmless
    drawPass(shader);
    auto bytes = readBack(target.get());
    EXPECT_EQ(pixel(bytes, 8, 3, 3)[0], 0) << "the new program draws";
    EXPECT_EQ(pixel(bytes, 8, 3, 3)[2], 255) << "with the value set before the reload";
    // Green is the middle of the three swizzled channels, so it looks the same before and after
    // bgra and tests the handle alone.
    const float green[4] = {0, 1, 0, 1};
    color->set(green);
    drawPass(shader);
    EXPECT_EQ(pixel(readBack(target.get()), 8, 3, 3)[1], 255) << "the kept handle sets the new program's buffer";

    // The log is cleared so that the compile error found below belongs to this reload.
    log.clear();
    touch(source("    float4 m_color;\n", "undefinedThing"), 200);
    content->reloadFolder(content->getRoot());
    EXPECT_TRUE(logged("undefinedThing"));
    // A failed reload reports the shader as not loaded while its pass keeps the same address, so
    // isLoaded tells about the last attempt and not whether a pass is there.
    EXPECT_FALSE(shader->isLoaded());
    EXPECT_EQ(shader->getPass(0), pass);
    drawPass(shader);
    EXPECT_EQ(pixel(readBack(target.get()), 8, 3, 3)[1], 255) << "the earlier program still draws";
    content->release(shader);
}

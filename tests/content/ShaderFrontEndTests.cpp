#include "Platform/GL/HlslCompiler.h"
#include "TempAssets.h"
#include "content/OnePassBlock.h"
#include "render/ShaderCompiler.h"
#include "render/ShaderManager.h"

namespace {
const std::string kPassBlock = onePassBlock("vs", "ps");

std::vector<std::string> nonEmpty(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const std::string& l : lines)
        if (!l.empty())
            out.push_back(l);
    return out;
}
}  // namespace

using ShaderFrontEndTest = TempAssetsTest;

TEST_F(ShaderFrontEndTest, CommentsAreCutAndIncludesSplicedIn) {
    write("Shaders/common.hlsl", "static const float kOne = 1.0;\n");
    write("main.hlsl",
          "  a = 1; /* note */ b = 2;  \n"
          "/* alone */\n"
          "// a whole comment line\n"
          "\n"
          "c = 3; // tail stays\n"
          "d = 4; /* opens\n"
          "inside the comment\n"
          "still */ e = 5;\n"
          "x #include \"Shaders/common.hlsl\"\n"
          "f = 6;\n");
    ShaderCompiler compiler;
    ASSERT_TRUE(compiler.expandIncludes(full("main.hlsl"), 0));
    const std::vector<std::string> expected = {"a = 1;  b = 2;", "", "c = 3; // tail stays", "d = 4;",
                                               "e = 5;", "static const float kOne = 1.0;", "f = 6;"};
    EXPECT_EQ(compiler.lines, expected);
}

TEST_F(ShaderFrontEndTest, IncludeFailuresFailTheExpansion) {
    write("self.hlsl", "x = 1;\n#include \"self.hlsl\"\n");
    ShaderCompiler loop;
    EXPECT_FALSE(loop.expandIncludes(full("self.hlsl"), 0));
    EXPECT_TRUE(logged("Shader #include depth too great."));
    EXPECT_EQ(loop.lines.size(), 100u) << "one line per level, down to the limit";

    write("outer.hlsl", "#include \"Shaders/nothere.hlsl\"\n");
    ShaderCompiler missing;
    EXPECT_FALSE(missing.expandIncludes(full("outer.hlsl"), 0));
    EXPECT_TRUE(logged("Shader include '" + full("fallback") + "/Shaders/nothere.hlsl' not found."));

    ShaderCompiler none;
    EXPECT_FALSE(none.expandIncludes(full("absent.hlsl"), 0));
    EXPECT_TRUE(logged("Shader file '" + full("absent.hlsl") + "' not found."));
}

TEST_F(ShaderFrontEndTest, PassesBlockNamesPassesAndStages) {
    struct Case {
        const char* opening;
        const char* vertexWord;
        bool vertexNamed;
    };
    const Case cases[] = {{"passes", "VS:", true}, {"Passes", "VS:", true}, {"PASSES", "vs:", false}};
    for (const Case& c : cases) {
        std::string text = std::string("float4 body;\n") + c.opening +
                           "\n{\n    pass First\n    {\n        " + c.vertexWord +
                           " vsMain\n        PS: shade\n    }\n    pass Second\n    {\n        PS: shade\n"
                           "        GS: expand extra words\n    }\n}\nafter;\n";
        ShaderCompiler compiler;
        ASSERT_TRUE(compiler.prepare(full(write("p.hlsl", text)), {}));
        ASSERT_EQ(compiler.passDescriptions.size(), 2u) << c.opening;
        const PassDescription& first = compiler.passDescriptions[0];
        EXPECT_EQ(first.name, "First");
        EXPECT_EQ(first.hasVertex, c.vertexNamed);
        EXPECT_EQ(first.pixel, "shade");
        EXPECT_EQ(compiler.passDescriptions[1].name, "Second");
        EXPECT_EQ(compiler.passDescriptions[1].geometry, "expand");
        EXPECT_FALSE(compiler.passDescriptions[1].hasVertex);
        EXPECT_EQ(nonEmpty(compiler.lines), (std::vector<std::string>{"float4 body;", "after;"}))
            << "the block is blanked for the HLSL compiler";
    }
    ShaderCompiler without;
    EXPECT_FALSE(without.prepare(full(write("none.hlsl", "float4 x;\n")), {}));
    EXPECT_TRUE(logged("Passes definition block could not be located!"));
    ShaderCompiler unclosed;
    ASSERT_TRUE(unclosed.prepare(full(write("open.hlsl", "passes\n{\n    pass A\n    {\n        PS: ps\n    }\n")), {}));
    EXPECT_EQ(unclosed.lines.front(), "passes") << "an unclosed block stays in the text";
}

TEST_F(ShaderFrontEndTest, RegistersAreRenumberedPerEntryPoint) {
    std::string text =
        "Texture2D unusedTex : register(t3);\n"
        "Texture2D<float4> usedTex : register(t7); // trailing text goes\n"
        "shared cbuffer Frame : register(b5)\n"
        "{\n"
        "    float4x4 m_view;\n"
        "    float4 m_colors[4];\n"
        "};\n"
        "RWStructuredBuffer<uint> counters : register(u2);\n"
        "float4 helper(float2 uv)\n"
        "{\n"
        "    return usedTex.Load(int3(uv, 0)) * m_colors[1];\n"
        "}\n"
        "float4 vs(float4 p : POSITION) : SV_Position\n"
        "{\n"
        "    return p;\n"
        "}\n"
        "float4 ps(float4 p : SV_Position) : SV_Target0\n"
        "{\n"
        "    counters[0] = 1;\n"
        "    return helper(p.xy);\n"
        "}\n" +
        kPassBlock;
    ShaderCompiler c;
    ASSERT_TRUE(c.prepare(full(write("r.hlsl", text)), {}));
    EXPECT_TRUE(c.resources.at("Frame").shared);
    EXPECT_EQ(c.resources.at("Frame").members, (std::set<std::string>{"m_view", "m_colors"}));
    EXPECT_EQ(c.srvCount, 2);
    EXPECT_EQ(c.uavCount, 1);
    EXPECT_EQ(c.constantBufferCount, 1);
    EXPECT_EQ(c.blocks.at("ps").usedResources, (std::set<std::string>{"usedTex", "Frame", "counters"}))
        << "uses of called functions count";
    EXPECT_TRUE(c.blocks.at("vs").usedResources.empty());

    std::string ps = c.sourceFor("ps");
    EXPECT_NE(ps.find("Texture2D<float4> usedTex : register(t0);\n"), std::string::npos);
    EXPECT_NE(ps.find("Texture2D unusedTex : register(t1);\n"), std::string::npos);
    EXPECT_NE(ps.find("cbuffer Frame : register(b0)\n"), std::string::npos) << "'shared ' is not HLSL";
    EXPECT_EQ(ps.find("trailing"), std::string::npos);
    std::string vs = c.sourceFor("vs");
    EXPECT_NE(vs.find("Texture2D unusedTex : register(t0);\n"), std::string::npos);
    EXPECT_NE(vs.find("usedTex : register(t1);\n"), std::string::npos);

    auto used = c.usedResources("ps", ResourceDeclaration::eSRV);
    ASSERT_EQ(used.size(), 1u);
    EXPECT_EQ(used[0]->name, "usedTex");
}

TEST_F(ShaderFrontEndTest, InputStructsGiveSlotsAndElements) {
    std::string text =
        "struct VSIn\n"
        "{\n"
        "    float3 position : POSITION;\n"
        "    float2 uv : TEXCOORD0;\n"
        "    float4 world[2] : WORLD0; //{i}\n"
        "    uint id : SV_InstanceID;\n"
        "    int2 cell : CELL; //{i}\n"
        "};\n"
        "float4 vs(VSIn input) : SV_Position\n"
        "{\n"
        "    return float4(input.position, 1);\n"
        "}\n"
        "float4 ps() : SV_Target0\n"
        "{\n"
        "    return 1;\n"
        "}\n" +
        kPassBlock;
    ShaderCompiler c;
    ASSERT_TRUE(c.prepare(full(write("i.hlsl", text)), {}));
    std::vector<gpu::InputElementDesc> elements;
    std::string structName;
    ASSERT_TRUE(c.inputElements("vs", elements, structName));
    EXPECT_EQ(structName, "VSIn");
    struct Expected {
        const char* semantic;
        uint32_t index;
        gpu::GpuFormat format;
        uint32_t slot;
    };
    const Expected expected[] = {{"POSITION", 0, gpu::eFormatR32G32B32Float, 0},
                                 {"TEXCOORD", 0, gpu::eFormatR32G32Float, 0},
                                 {"WORLD", 0, gpu::eFormatR32G32B32A32Float, 1},
                                 {"WORLD", 1, gpu::eFormatR32G32B32A32Float, 1},
                                 {"CELL", 0, gpu::eFormatR32G32Sint, 2}};
    ASSERT_EQ(elements.size(), std::size(expected));
    for (size_t i = 0; i < elements.size(); ++i) {
        EXPECT_EQ(elements[i].semanticName, expected[i].semantic) << i;
        EXPECT_EQ(elements[i].semanticIndex, expected[i].index) << i;
        EXPECT_EQ(elements[i].format, expected[i].format) << i;
        EXPECT_EQ(elements[i].inputSlot, expected[i].slot) << i;
        EXPECT_EQ(elements[i].perInstance, expected[i].slot > 0) << i;
    }
    EXPECT_FALSE(c.inputElements("ps", elements, structName)) << "no input struct";
}

TEST(ShaderManagerTables, PreambleHoldsDefinesThenSamplers) {
    ShaderManager manager;
    manager.setDefine("   ", "1");
    manager.setDefine("MAX_LIGHTS", "64");
    manager.setDefine(" SHADOWS ", "2");
    manager.setDefine("MAX_LIGHTS", "128");
    std::vector<std::string> lines{"first"};
    manager.appendPreamble(lines);
    const std::vector<std::string> expected = {
        "first",
        "#define MAX_LIGHTS 128",
        "#define SHADOWS 2",
        "SamplerState PointSampler : register(s0);",
        "SamplerState BilinearSampler : register(s1);",
        "SamplerState TrilinearSampler : register(s2);",
        "SamplerState CustomSampler : register(s3);",
        "SamplerState SpriteSampler : register(s4);",
        "SamplerState TrilinearSamplerClamp : register(s5);",
        "SamplerComparisonState ComparisonSampler : register(s6);"};
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(manager.getSharedVariable("m_anything"), nullptr);
}

TEST(ShaderManagerTables, TextureFilterPicksTheCustomSampler) {
    using gpu::Filter;
    const std::pair<Filter, uint32_t> expected[] = {
        {Filter::MinMagPointMipLinear, 1}, {Filter::MinMagLinearMipPoint, 1}, {Filter::MinMagMipLinear, 1},
        {Filter::Anisotropic, 2}, {Filter::Anisotropic, 4}, {Filter::Anisotropic, 8}, {Filter::Anisotropic, 16}};
    for (int f = 0; f <= 6; ++f) {
        gpu::SamplerDesc d = ShaderManager::samplerDesc(3, f);
        EXPECT_EQ(d.filter, expected[f].first) << f;
        EXPECT_EQ(d.maxAnisotropy, expected[f].second) << f;
        EXPECT_EQ(d.addressU, gpu::AddressMode::Wrap);
    }
    gpu::SamplerDesc comparison = ShaderManager::samplerDesc(6, 1);
    EXPECT_EQ(comparison.filter, Filter::ComparisonMinMagLinearMipPoint);
    EXPECT_EQ(comparison.comparison, gpu::ComparisonFunc::LessEqual);
    EXPECT_EQ(ShaderManager::samplerDesc(4, 1).addressV, gpu::AddressMode::Clamp);
    EXPECT_EQ(ShaderManager::samplerDesc(0, 1).addressW, gpu::AddressMode::Clamp);
}

TEST(HlslScreening, RewritesAndRefusals) {
    EXPECT_EQ(gpu::HlslCompiler::rewriteSource("unsigned int a; unsigned  int b; unsignedint c;"),
              "uint a; uint b; unsignedint c;");
    struct Case {
        const char* source;
        const char* profile;
        bool refused;
    };
    const Case cases[] = {{"int2x3 m;", "ps_5_0", true},         {"uint4x4 m;", "vs_5_0", true},
                          {"float4x4 m;", "vs_5_0", false},       {"myint2x3 m;", "ps_5_0", false},
                          {"float c : SV_ClipDistance0;", "gs_5_0", true},
                          {"float c : SV_ClipDistance0;", "vs_5_0", false}};
    for (const Case& c : cases)
        EXPECT_EQ(!gpu::HlslCompiler::findCrashingConstruct(c.source, c.profile).empty(), c.refused) << c.source;
    gpu::BindingTable table;
    gpu::CompiledStage out;
    std::string errors;
    EXPECT_FALSE(gpu::HlslCompiler::compile("int3x3 m;", "main", "ps_5_0", "t", table, out, errors));
    EXPECT_NE(errors.find("integer matrix"), std::string::npos);
}

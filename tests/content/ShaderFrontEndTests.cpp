/*
 * Runs small HLSL sources through ShaderCompiler, which splices includes, blanks the passes block,
 * renumbers registers and reads input structs, and then through HlslCompiler, which screens the
 * text and yields a compiled stage or an error string. The fixture tests write their sources into
 * a temporary folder and look for failures in the log. ShaderManager supplies the sampler lines
 * used as a preamble. The compile server is one shared instance, so a test that swaps its program
 * has to put the real one back for later compiles.
 */
#include "Platform/GL/HlslCompileServer.h"
#include "Platform/GL/HlslCompiler.h"
#include "support/TempAssetsTest.h"
#include "content/OnePassBlock.h"
#include "render/ShaderCompiler.h"
#include "render/ShaderManager.h"

namespace {
// prepare() refuses a file without a passes block, so the sources below end with this one; it
// names the entry points vs and ps.
const std::string kPassBlock = onePassBlock("vs", "ps");

// Lets a test compare the remaining text without depending on how many blanked lines are left
// between the parts.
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
    // Cutting the note leaves the spaces on both sides of it, hence two before b. The lone block
    // comment, the line comment and the blank line leave a single empty entry between them. The
    // comment opened after d swallows the line below it and ends before e. The include replaces
    // its whole line, so the x in front of it is gone.
    const std::vector<std::string> expected = {
        "a = 1;  b = 2;", "", "c = 3; // tail stays", "d = 4;", "e = 5;", "static const float kOne = 1.0;", "f = 6;"};
    EXPECT_EQ(compiler.lines, expected);
}

TEST_F(ShaderFrontEndTest, IncludeFailuresFailTheExpansion) {
    write("self.hlsl", "x = 1;\n#include \"self.hlsl\"\n");
    ShaderCompiler loop;
    EXPECT_FALSE(loop.expandIncludes(full("self.hlsl"), 0));
    EXPECT_TRUE(logged("Shader #include depth too great."));
    // The file adds one line and then includes itself. Starting at depth 0, levels 0 to 99 each
    // contribute their "x = 1;" before the next include is refused, and those lines are still
    // there after the failure.
    EXPECT_EQ(loop.lines.size(), 100u) << "one line per level, down to the limit";

    write("outer.hlsl", "#include \"Shaders/nothere.hlsl\"\n");
    ShaderCompiler missing;
    EXPECT_FALSE(missing.expandIncludes(full("outer.hlsl"), 0));
    // When an include is found nowhere, the message gives its path under the fallback folder, not
    // the one beside the including file.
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
    // The word that opens the block is accepted in three spellings, but the stage word is
    // case-sensitive: "vs:" is passed over, so the pass exists with its pixel entry and no vertex
    // entry.
    const Case cases[] = {{"passes", "VS:", true}, {"Passes", "VS:", true}, {"PASSES", "vs:", false}};
    for (const Case& c : cases) {
        std::string text = std::string("float4 body;\n") + c.opening + "\n{\n    pass First\n    {\n        " +
                           c.vertexWord +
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
        // Only the first word after the stage name is the entry point; "extra words" is dropped.
        // This pass also lists PS before GS, so the order of stages within a pass is free.
        EXPECT_EQ(compiler.passDescriptions[1].geometry, "expand");
        EXPECT_FALSE(compiler.passDescriptions[1].hasVertex);
        EXPECT_EQ(nonEmpty(compiler.lines), (std::vector<std::string>{"float4 body;", "after;"}))
            << "the block is blanked for the HLSL compiler";
    }
    ShaderCompiler without;
    EXPECT_FALSE(without.prepare(full(write("none.hlsl", "float4 x;\n")), {}));
    EXPECT_TRUE(logged("Passes definition block could not be located!"));
    ShaderCompiler unclosed;
    // The one closing brace at the end belongs to pass A, so the block itself never closes.
    // prepare() still succeeds here, unlike for a file with no block at all, and the text is left
    // uncut.
    ASSERT_TRUE(
        unclosed.prepare(full(write("open.hlsl", "passes\n{\n    pass A\n    {\n        PS: ps\n    }\n")), {}));
    EXPECT_EQ(unclosed.lines.front(), "passes") << "an unclosed block stays in the text";
}

// The registers written in the source are replaced for each entry point: resources it uses are
// numbered first and the others follow, counted separately for textures, buffers and writable
// views. usedTex goes from t7 to t0 in ps, which pushes unusedTex from t3 to t1. In vs neither is
// used, so they keep the order of declaration: unusedTex t0, usedTex t1.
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
    // ps names only counters itself. usedTex comes in through helper(), and so does Frame, because
    // helper() reads its member m_colors.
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

    // The kind filters the result: ps uses three resources, but only usedTex is a shader resource
    // view.
    auto used = c.usedResources("ps", ResourceDeclaration::eSRV);
    ASSERT_EQ(used.size(), 1u);
    EXPECT_EQ(used[0]->name, "usedTex");
}

// Members without a marker share slot 0 as per-vertex data. A member followed by the comment {i}
// is per-instance and takes a slot of its own: world gets slot 1 and cell slot 2. SV_InstanceID
// produces no element, since the system generates that value.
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
    // Digits at the end of a semantic become its index, so TEXCOORD0 turns into TEXCOORD with
    // index 0. The array world[2] gives two elements, WORLD 0 and WORLD 1, in the same slot.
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
        // Follows from the slot rule: slot 0 is per-vertex and the later slots in this struct are
        // per-instance.
        EXPECT_EQ(elements[i].perInstance, expected[i].slot > 0) << i;
    }
    EXPECT_FALSE(c.inputElements("ps", elements, structName)) << "no input struct";
}

TEST(ShaderManagerTables, PreambleHoldsDefinesThenSamplers) {
    ShaderManager manager;
    // A name of spaces alone defines nothing, the spaces around SHADOWS are trimmed, and the
    // second MAX_LIGHTS replaces the first, so 128 appears once in the preamble and 64 not at all.
    manager.setDefine("   ", "1");
    manager.setDefine("MAX_LIGHTS", "64");
    manager.setDefine(" SHADOWS ", "2");
    manager.setDefine("MAX_LIGHTS", "128");
    std::vector<std::string> lines{"first"};
    // The preamble goes behind what the vector already holds; "first" stays in front.
    manager.appendPreamble(lines);
    const std::vector<std::string> expected = {"first",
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
        {Filter::Anisotropic, 2},          {Filter::Anisotropic, 4},          {Filter::Anisotropic, 8},
        {Filter::Anisotropic, 16}};
    // Sampler 3 is CustomSampler, as its register s3 in the preamble shows. Settings 0 to 2 choose
    // ordinary filters with anisotropy 1, and from 3 on the anisotropy is 2 to the power f - 2, so
    // setting 5 gives 8.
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
    // The two words may be any number of spaces apart, but there must be at least one:
    // "unsignedint" is an identifier and stays as written.
    EXPECT_EQ(gpu::HlslCompiler::rewriteSource("unsigned int a; unsigned  int b; unsignedint c;"),
              "uint a; uint b; unsignedint c;");
    struct Case {
        const char* source;
        const char* profile;
        bool refused;
    };
    // findCrashingConstruct() returns an empty string when it finds nothing. Integer matrices are
    // refused in both spellings, with or without spaces, but only as whole words, so myint2x3
    // passes. Clip and cull distances are matched whatever their case, and the same clip distance
    // that is refused for gs_5_0 is allowed for vs_5_0.
    const Case cases[] = {{"int2x3 m;", "ps_5_0", true},
                          {"uint4x4 m;", "vs_5_0", true},
                          {"float4x4 m;", "vs_5_0", false},
                          {"myint2x3 m;", "ps_5_0", false},
                          {"float c : SV_ClipDistance0;", "gs_5_0", true},
                          {"float c : sv_clipdistance0;", "gs_5_0", true},
                          {"float c : SV_CLIPDISTANCE0;", "gs_5_0", true},
                          {"float c : SV_CullDistance;", "gs_5_0", true},
                          {"matrix<int,2,3> m;", "ps_5_0", true},
                          {"matrix < uint , 4, 4 > m;", "vs_5_0", true},
                          {"matrix<float,2,3> m;", "ps_5_0", false},
                          {"float c : SV_ClipDistance0;", "vs_5_0", false}};
    for (const Case& c : cases)
        EXPECT_EQ(!gpu::HlslCompiler::findCrashingConstruct(c.source, c.profile).empty(), c.refused) << c.source;
    gpu::BindingTable table;
    gpu::CompiledStage out;
    std::string errors;
    // The same screening applies inside compile(), and its reason arrives in the error string.
    EXPECT_FALSE(gpu::HlslCompiler::compile("int3x3 m;", "main", "ps_5_0", "t", table, out, errors));
    EXPECT_NE(errors.find("integer matrix"), std::string::npos);
}

namespace {
// Sources that crash or trip the front end; the screen catches some, the
// compile server the others. Each is a failed shader, never a lost process.
struct Probe {
    const char* name;
    bool fails;  // false: the optimized front end compiles it; the point is the process survives
    const char* profile;
    const char* entry;
    const char* source;
};
// In the macro probe, MAT(int, 2, 3) turns into int2x3 only when the preprocessor runs, so the
// source text never contains that word. It is the one probe expected to compile.
const Probe kProbes[] = {
    {"clip distance in lower case", true, "gs_5_0", "gs",
     "struct GSIn { float4 pos : SV_Position; float clip : sv_clipdistance0; };\n"
     "[maxvertexcount(3)]\n"
     "void gs(triangle GSIn input[3], inout TriangleStream<GSIn> s)\n"
     "{ for (int i = 0; i < 3; ++i) s.Append(input[i]); }\n"},
    {"clip distance in upper case", true, "gs_5_0", "gs",
     "struct GSIn { float4 pos : SV_Position; float clip : SV_CLIPDISTANCE0; };\n"
     "[maxvertexcount(3)]\n"
     "void gs(triangle GSIn input[3], inout TriangleStream<GSIn> s)\n"
     "{ for (int i = 0; i < 3; ++i) s.Append(input[i]); }\n"},
    {"cull distance", true, "gs_5_0", "gs",
     "struct GSIn { float4 pos : SV_Position; float cull : SV_CullDistance; };\n"
     "[maxvertexcount(3)]\n"
     "void gs(triangle GSIn input[3], inout TriangleStream<GSIn> s)\n"
     "{ for (int i = 0; i < 3; ++i) s.Append(input[i]); }\n"},
    {"integer matrix template", true, "ps_5_0", "ps",
     "float4 ps() : SV_Target0 { matrix<int,2,3> m = (matrix<int,2,3>)0; return float4(m[0][0], 0, 0, 1); }\n"},
    {"integer matrix by macro pasting", false, "ps_5_0", "ps",
     "#define MAT(t, r, c) t##r##x##c\n"
     "float4 ps() : SV_Target0 { MAT(int, 2, 3) m = (MAT(int, 2, 3))0; return float4(m[0][0], 0, 0, 1); }\n"},
    {"Sample on a returned texture", true, "ps_5_0", "ps",
     "Texture2D tex : register(t0);\nSamplerState smp : register(s0);\n"
     "Texture2D pick() { return tex; }\n"
     "float4 ps(float2 uv : TEXCOORD0) : SV_Target0 { return pick().Sample(smp, uv); }\n"},
};

// A stand-in server program: a shell script in the test's folder.
std::string script(const std::filesystem::path& folder, const std::string& name, const std::string& body) {
    std::filesystem::path p = folder / name;
    // The temporary stream is closed at the end of this statement. That matters because Linux
    // refuses to execute a file that is still open for writing.
    std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
    std::filesystem::permissions(p, std::filesystem::perms::owner_all);
    return p.string();
}
}  // namespace

TEST(HlslCompileServer, ProbesThatCrashTheFrontEndFailTheirShaderOnly) {
    for (const Probe& p : kProbes) {
        gpu::BindingTable table;
        gpu::CompiledStage out;
        std::string errors;
        // Compiling the probes one after another in this process is itself part of the check: a
        // crash here would end the test program, and a server lost to one probe has to be
        // available again for the next.
        bool compiled = gpu::HlslCompiler::compile(p.source, p.entry, p.profile, "probe.hlsl", table, out, errors);
        EXPECT_EQ(compiled, !p.fails) << p.name << ": " << errors;
        if (!compiled)
            EXPECT_NE(errors.find("probe.hlsl"), std::string::npos) << p.name << ": " << errors;
    }
    // The process and the server are still there for a sound source.
    gpu::BindingTable table;
    gpu::CompiledStage out;
    std::string errors;
    EXPECT_TRUE(gpu::HlslCompiler::compile("float4 ps() : SV_Target0 { return 1; }", "ps", "ps_5_0", "good.hlsl", table,
                                           out, errors))
        << errors;
    EXPECT_NE(out.glsl.find("void main()"), std::string::npos);
}

TEST_F(ShaderFrontEndTest, AServerThatCrashesHangsOrCannotStartFailsTheCompileAndIsReplaced) {
    gpu::HlslCompileServer& server = gpu::HlslCompileServer::instance();
    // The server instance is shared by the whole process, so its real program is remembered here
    // and restored after the loop. The checks inside the loop are EXPECT, not ASSERT, so that a
    // failed one cannot return early and leave a fake program behind for later tests.
    const std::string real = server.program();
    struct Case {
        std::string program;
        const char* expected;
        int limitMs;  // only the hang waits for the limit: a busy machine may start the others slowly
    };
    // The first script sends itself SIGSEGV, which is signal 11. In the hanging one, exec replaces
    // the shell with cat, so ending that single process leaves no child behind.
    const Case cases[] = {
        {script(folder, "crash.sh", "kill -SEGV $$"), "crashed (signal 11", 30000},
        {script(folder, "quit.sh", "exit 3"), "stopped (exit status 3)", 30000},
        // Reads the request and never answers.
        {script(folder, "hang.sh", "exec cat >/dev/null"), "did not finish within 200 ms", 200},
        {(folder / "missing").string(), "could not be started", 30000},
    };
    for (const Case& c : cases) {
        server.setTimeLimit(std::chrono::milliseconds(c.limitMs));
        server.setProgram(c.program);
        gpu::BindingTable table;
        gpu::CompiledStage out;
        std::string errors;
        EXPECT_FALSE(gpu::HlslCompiler::compile("float4 ps() : SV_Target0 { return 1; }", "ps", "ps_5_0", "s.hlsl:ps",
                                                table, out, errors));
        // Each failure is prefixed with the source name handed to compile(), so the log shows
        // which shader and entry point were hit.
        EXPECT_NE(errors.find("s.hlsl:ps: "), std::string::npos) << errors;
        EXPECT_NE(errors.find(c.expected), std::string::npos) << errors;
    }
    server.setTimeLimit(std::chrono::milliseconds(30000));
    server.setProgram(real);
    gpu::BindingTable table;
    gpu::CompiledStage out;
    std::string errors;
    // With the real program back, the same source that failed four times must compile, which shows
    // that no failed state sticks to the server.
    EXPECT_TRUE(gpu::HlslCompiler::compile("float4 ps() : SV_Target0 { return 1; }", "ps", "ps_5_0", "s.hlsl:ps", table,
                                           out, errors))
        << errors;
}

// Comments, blank lines, the preamble and includes shift the text the front
// end sees; its messages name the file and line the author wrote.
TEST_F(ShaderFrontEndTest, ErrorPositionsNameTheAuthorsFileAndLine) {
    write("Shaders/good.hlsl", "// helper\n\nfloat helper() { return 1; }\n");
    write("Shaders/bad.hlsl", "// helper\n\nfloat helper() { return brokenInInclude; }\n");
    // Builds a file around the given include, compiles it, expects a failure, and returns the
    // errors with their positions mapped back by the same ShaderCompiler that prepared the text;
    // the mapping belongs to that one object.
    auto locate = [&](const std::string& name, const std::string& include) {
        std::string text = "// header comment\n\n/* a block\n   over lines */\n#include \"Shaders/" + include + "\"\n";
        for (int i = 0; i < 40; ++i)
            text += i % 2 ? "\n" : "// filler\n";
        // Lines 46 to 49; the return is line 48.
        text += "float4 ps() : SV_Target0\n{\n    return helper() + undefinedThing;\n}\n" + kPassBlock;
        ShaderCompiler c;
        EXPECT_TRUE(c.prepare(full(write(name, text)), ShaderManager::samplerDeclarations()));
        gpu::BindingTable table;
        gpu::CompiledStage out;
        std::string errors;
        EXPECT_FALSE(gpu::HlslCompiler::compile(c.sourceFor("ps"), "ps", "ps_5_0", name + ":ps", table, out, errors));
        return c.locateErrors(errors);
    };
    std::string inMain = locate("main.hlsl", "good.hlsl");
    EXPECT_NE(inMain.find(full("main.hlsl") + ":48:"), std::string::npos) << inMain;
    // An unmapped position would still have the front end's form, such as " 0:12:", so none of
    // those may remain.
    EXPECT_EQ(inMain.find(" 0:"), std::string::npos) << inMain;
    std::string inInclude = locate("other.hlsl", "bad.hlsl");
    EXPECT_NE(inInclude.find(full("Shaders/bad.hlsl") + ":3:"), std::string::npos) << inInclude;

    ShaderCompiler c;
    ASSERT_TRUE(c.prepare(full(write("p.hlsl", kPassBlock)), {"#define A 1"}));
    EXPECT_EQ(c.locateErrors("ERROR: 0:1: x"), "ERROR: (preamble):1: x");
    EXPECT_EQ(c.locateErrors("ERROR: 0:99999: x"), "ERROR: 0:99999: x") << "past the text: left as it is";
}

// A file may declare an engine sampler itself at the engine's register; at
// another register the clash is named, not left to the front end.
TEST_F(ShaderFrontEndTest, AFileDeclaringAnEngineSamplerReplacesThePreamblesLine) {
    const std::string body = "float4 ps(float4 p : SV_Position) : SV_Target0\n{\n    return 1;\n}\n" + kPassBlock;
    ShaderCompiler same;
    ASSERT_TRUE(same.prepare(full(write("same.hlsl", "SamplerState PointSampler : register(s0);\n" + body)),
                             ShaderManager::samplerDeclarations()));
    // Counts the lines that mention the sampler, each comparison adding 0 or 1. If the preamble
    // kept its own line beside the file's, the sum would be 2 and the sampler would be declared
    // twice.
    int declarations = 0;
    for (const std::string& l : same.lines)
        declarations += l.find("PointSampler") != std::string::npos;
    EXPECT_EQ(declarations, 1);
    gpu::BindingTable table;
    gpu::CompiledStage out;
    std::string errors;
    EXPECT_TRUE(gpu::HlslCompiler::compile(same.sourceFor("ps"), "ps", "ps_5_0", "same.hlsl:ps", table, out, errors))
        << errors;

    ShaderCompiler other;
    EXPECT_FALSE(other.prepare(full(write("other.hlsl", "\nSamplerState PointSampler : register(s5);\n" + body)),
                               ShaderManager::samplerDeclarations()));
    EXPECT_TRUE(
        logged("other.hlsl:2: sampler 'PointSampler' is declared at register(s5), but the engine provides it "
               "at register(s0)"));
    ShaderCompiler none;
    // A missing register counts as a clash too: the declaration is refused, not given the engine's
    // s1.
    EXPECT_FALSE(none.prepare(full(write("none.hlsl", "SamplerState BilinearSampler;\n" + body)),
                              ShaderManager::samplerDeclarations()));
    EXPECT_TRUE(logged("sampler 'BilinearSampler' is declared without a register"));
}

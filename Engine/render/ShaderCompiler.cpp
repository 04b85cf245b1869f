/*
 * Turns one HLSL source with a passes block into a ready program. prepare flattens the includes
 * into a list of lines, takes out the passes and scans the rest, by text and not by grammar, for
 * resources, structs and functions and what each function reaches. compile then writes the text
 * anew for each entry point with registers numbered for it, and joins the stages, layouts and
 * buffers into passes. Once flattened, lines are blanked or rewritten but not added or removed,
 * because origins, declarations and blocks refer to them by index.
 */
#include "render/ShaderCompiler.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>

#include "core/DebugOutput.h"
#include "core/EngineGlobals.h"
#include "core/GameConfig.h"
#include "core/StringUtils.h"
#include "render/ConstantBuffer.h"
#include "render/D3DGlobals.h"
#include "render/ShaderManager.h"
#include "render/ShaderPassCompute.h"
#include "render/ShaderPassRender.h"
#include "render/ShaderProgram.h"
#include "render/ShaderVariable.h"

namespace fs = std::filesystem;

namespace {
// The main file is depth 0, so a file that includes itself is stopped when depth 100 is reached.
constexpr int kMaxIncludeDepth = 100;

template <typename... Args>
void log(int priority, const char* format, Args... args) {
    DebugOutput::getInstance()->printChannelPriorityA(eDebugChannelRendering, priority, format, args...);
}

std::string trimmed(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return s.substr(b, e - b);
}

// Searching backwards from position 0 can match only at the start, so the rest of the string is
// not scanned.
bool startsWith(const std::string& s, const char* prefix) {
    return s.rfind(prefix, 0) == 0;
}

std::string lower(std::string s) {
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Each blank ends a word, so two in a row leave an empty word between them: "VS:  Main" gives
// "VS:", "" and "Main". Tabs do not separate. parsePasses reads word 1, so an entry name has to
// follow after exactly one blank.
std::vector<std::string> splitSingleBlanks(const std::string& s) {
    std::vector<std::string> words;
    size_t start = 0;
    for (;;) {
        size_t blank = s.find(' ', start);
        words.push_back(s.substr(start, blank == std::string::npos ? std::string::npos : blank - start));
        if (blank == std::string::npos)
            break;
        start = blank + 1;
    }
    return words;
}

// Runs of blanks and tabs count as one separator here and no empty words come out, which suits
// member lines aligned in columns.
std::vector<std::string> splitWords(const std::string& s) {
    std::vector<std::string> words;
    std::string w;
    for (char c : s) {
        if (c == ' ' || c == '\t') {
            if (!w.empty())
                words.push_back(w);
            w.clear();
        } else {
            w += c;
        }
    }
    if (!w.empty())
        words.push_back(w);
    return words;
}

// Without a game config the path is used as given, relative to the working directory.
std::string resolveAsset(const std::string& relative) {
    EngineGlobals* g = EngineGlobals::getInstance();
    if (g->gameConfig)
        return toNarrow(g->gameConfig->getAssetPath(toWide(relative)));
    return relative;
}

bool isIdentStart(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}
bool isIdentChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// The position in both tables is the stage number used throughout: 0 vertex, 1 geometry, 2 pixel,
// 3 compute. The arrays in Stages follow the same order.
const char* const kStageNames[] = {"vertex", "geometry", "pixel", "compute"};
const char* const kProfiles[] = {"vs_5_0", "gs_5_0", "ps_5_0", "cs_5_0"};
}  // namespace

// ---- text front end -------------------------------------------------------

bool ShaderCompiler::expandIncludes(const std::string& file, int depth) {
    if (depth >= kMaxIncludeDepth) {
        log(ePriorityError, "Shader #include depth too great. Make sure there isn't a circular include!\n");
        return false;
    }
    // The error_code overload reports a bad path as "not a file" instead of throwing.
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) {
        log(ePriorityError, "Shader file '%s' not found.\n", file.c_str());
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    // Taken before any nested include adds its own entry, so the lines after an include still
    // point to this file.
    const int fileIndex = int(sourceFiles.size());
    sourceFiles.push_back(file);
    bool inComment = false;
    std::string raw;
    size_t number = 0;
    while (std::getline(in, raw)) {
        // Counts the raw lines, including those skipped below, so that origins give the position
        // an editor shows.
        ++number;
        std::string line = trimmed(raw);
        // Inside a block comment everything up to its end is dropped. A line under two characters
        // cannot hold the closing mark, and text after that mark is handled as a line of its own.
        if (inComment) {
            if (line.size() < 2)
                continue;
            size_t close = line.find("*/");
            if (close == std::string::npos)
                continue;
            line = trimmed(line.substr(close + 2));
            inComment = false;
        }
        if (startsWith(line, "//") || line.empty())
            continue;
        for (;;) {
            size_t open = line.find("/*");
            if (open == std::string::npos)
                break;
            size_t close = line.find("*/", open + 2);
            if (close != std::string::npos) {
                line.erase(open, close + 2 - open);
            } else {
                line = line.substr(0, open);
                inComment = true;
                break;
            }
        }
        // The included text is spliced in at this place. Conditional directives are not evaluated
        // here, so an include inside an #if branch is expanded whatever the condition says, and
        // its file must exist.
        size_t include = line.find("#include");
        if (line.size() >= 8 && include != std::string::npos) {
            std::string name = trimmed(line.substr(include + 8));
            // Drops the first and last character, whichever quotes or brackets they are. The name
            // therefore has to end the line.
            name = name.size() >= 2 ? name.substr(1, name.size() - 2) : std::string();
            // Names are looked up from the asset root, not from the folder of the including file.
            std::string resolved = resolveAsset(name);
            if (!name.empty() && fs::is_regular_file(resolved, ec)) {
                if (!expandIncludes(resolved, depth + 1))
                    return false;
                continue;
            }
            log(ePriorityError, "Shader include '%s' not found.\n", resolved.c_str());
            return false;
        }
        // Both lists grow together, so origins[i] always describes lines[i]. A line that a block
        // comment left empty is kept, and it counts where the scans expect a brace on the next
        // line.
        lines.push_back(trimmed(line));
        origins.push_back({fileIndex, number});
    }
    return true;
}

// Rewrites positions such as "ERROR: 0:12:" to the file and line that lines[11] came from. This
// works because sourceFor writes one line of text per list entry. A negative file index marks a
// preamble line.
std::string ShaderCompiler::locateErrors(const std::string& errors) const {
    static const std::regex position("((?:ERROR|WARNING): )0:([0-9]+):");
    std::string out;
    auto last = errors.cbegin();
    for (std::sregex_iterator it(errors.begin(), errors.end(), position), end; it != end; ++it) {
        const std::smatch& m = *it;
        out.append(last, m[0].first);
        out += m[1].str();
        // Nine digits fit in an unsigned long on every platform. A longer number becomes 0, fails
        // the range test below and keeps its original text.
        size_t line = m[2].str().size() > 9 ? 0 : size_t(std::stoul(m[2].str()));
        if (line >= 1 && line <= origins.size() && line <= lines.size()) {
            const LineOrigin& o = origins[line - 1];
            out += (o.file >= 0 && size_t(o.file) < sourceFiles.size() ? sourceFiles[size_t(o.file)]
                                                                       : std::string("(preamble)")) +
                   ":" + std::to_string(o.line) + ":";
        } else {
            // m[1] is already written, so only the "0:12:" part is left to copy.
            out += m[0].str().substr(m[1].length());
        }
        last = m[0].second;
    }
    out.append(last, errors.cend());
    return out;
}

// A sampler may be declared both by the preamble and by the source. With the same name and
// register the source's declaration stays. With another register, or with none, the compile stops
// here, with a message that names the file and line.
bool ShaderCompiler::resolveSamplerClashes() {
    static const std::regex declaration(
        "^(SamplerState|SamplerComparisonState)\\s+([A-Za-z_][A-Za-z0-9_]*)\\s*"
        "(:\\s*register\\s*\\(\\s*[sS]([0-9]+)\\s*\\))?");
    struct Provided {
        size_t line;
        std::string reg;
    };
    std::map<std::string, Provided> provided;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::smatch m;
        // The first pass collects the samplers from the preamble only, and the second compares the
        // source's own declarations with them.
        if (origins[i].file < 0 && std::regex_search(lines[i], m, declaration))
            provided[m[2].str()] = {i, m[4].str()};
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        std::smatch m;
        if (origins[i].file < 0 || !std::regex_search(lines[i], m, declaration))
            continue;
        auto it = provided.find(m[2].str());
        if (it == provided.end())
            continue;
        if (m[4].matched && m[4].str() == it->second.reg) {
            // Cleared rather than erased: taking the line out would shift each later line against
            // its origin.
            lines[it->second.line].clear();
            continue;
        }
        log(ePriorityError,
            "%s:%d: sampler '%s' is declared %s%s%s, but the engine provides it at register(s%s): declare it "
            "there or give it another name.\n",
            sourceFiles[size_t(origins[i].file)].c_str(), int(origins[i].line), m[2].str().c_str(),
            m[4].matched ? "at register(s" : "without a register", m[4].matched ? m[4].str().c_str() : "",
            m[4].matched ? ")" : "", it->second.reg.c_str());
        return false;
    }
    return true;
}

// Reads the block that lists the passes, such as "pass Main" followed by "{", "VS: VSMain", "PS:
// PSMain" and "}". Entry names go into passDescriptions in source order, which becomes the index
// that Shader::getPass takes. A source without the block fails.
bool ShaderCompiler::parsePasses() {
    size_t start = lines.size();
    for (size_t i = 0; i < lines.size(); ++i) {
        if (startsWith(lower(lines[i]), "passes")) {
            start = i;
            break;
        }
    }
    if (start == lines.size()) {
        log(ePriorityCritical, "Passes definition block could not be located!");
        return false;
    }
    int depth = 1;
    PassDescription current;
    bool ended = false;
    // Skips the "passes" line and the brace on the line after it, which is why depth starts at 1.
    // Depth 2 is the inside of a pass.
    size_t j = start + 2;
    for (; j < lines.size(); ++j) {
        const std::string& line = lines[j];
        if (startsWith(line, "{")) {
            ++depth;
            continue;
        }
        if (startsWith(line, "}")) {
            // Closing a pass stores it. The entry names are then cleared so that the next pass
            // does not inherit a stage it does not name.
            if (depth == 2) {
                current.hasVertex = !current.vertex.empty();
                current.hasGeometry = !current.geometry.empty();
                current.hasPixel = !current.pixel.empty();
                current.hasCompute = !current.compute.empty();
                passDescriptions.push_back(current);
                current.vertex.clear();
                current.geometry.clear();
                current.pixel.clear();
                current.compute.clear();
                depth = 1;
            } else if (depth == 1) {
                ended = true;
                break;
            } else {
                --depth;
            }
            continue;
        }
        std::vector<std::string> words = splitSingleBlanks(line);
        if (depth == 1) {
            // A pass line with a single word names the pass "".
            if (!line.empty())
                current.name = words.size() > 1 ? words[1] : std::string();
        } else if (depth == 2 && words.size() > 1) {
            const std::string& w = words[0];
            if (w == "VS:")
                current.vertex = words[1];
            else if (w == "GS:")
                current.geometry = words[1];
            else if (w == "PS:")
                current.pixel = words[1];
            else if (w == "CS:")
                current.compute = words[1];
        }
    }
    // The block is not HLSL and must not reach the compiler. Blanking its lines from start to the
    // closing brace keeps the numbering.
    if (ended)
        for (size_t k = start; k <= j; ++k)
            lines[k].clear();
    return true;
}

size_t ShaderCompiler::closingLine(size_t declaration) const {
    // The "{" stands alone on the next line; count from the line after it.
    int depth = 1;
    for (size_t k = declaration + 2; k < lines.size(); ++k) {
        for (char c : lines[k]) {
            if (c == '{')
                ++depth;
            else if (c == '}')
                --depth;
        }
        if (depth <= 0)
            return k;
    }
    return lines.empty() ? 0 : lines.size() - 1;
}

// Records each resource with its register, and each struct and function with its line range. After
// a constant buffer, struct or function the walk jumps to the closing line, so members and local
// statements are not taken for declarations.
void ShaderCompiler::scanDeclarations() {
    constantBufferCount = srvCount = uavCount = 0;
    resources.clear();
    blocks.clear();
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string& line = lines[i];
        if (startsWith(line, "#"))
            continue;
        bool shared = false;
        // The line is a reference, so the word also vanishes from the text to be compiled. Only
        // the flag is left, for bindConstantBuffers.
        if (startsWith(line, "shared ")) {
            line = line.substr(7);
            shared = true;
        }
        // The second word up to a blank or parenthesis: "float4 PSMain(VSOut i)" gives "PSMain"
        // and "struct VSIn" gives "VSIn". It is used only when the line proves to open a struct or
        // function.
        std::string tentative;
        size_t blank = line.find(' ');
        if (blank != std::string::npos) {
            size_t end = line.find_first_of(" (", blank + 1);
            tentative = line.substr(blank + 1, end == std::string::npos ? std::string::npos : end - blank - 1);
        }
        size_t reg = line.find("register(");
        if (reg != std::string::npos) {
            size_t close = line.find(')', reg);
            std::string text =
                trimmed(line.substr(reg + 9, close == std::string::npos ? std::string::npos : close - reg - 9));
            char letter = text.empty() ? 0 : char(std::tolower(static_cast<unsigned char>(text[0])));
            int kind = letter == 'b'   ? ResourceDeclaration::eConstantBuffer
                       : letter == 't' ? ResourceDeclaration::eSRV
                       : letter == 'u' ? ResourceDeclaration::eUAV
                                       : -1;
            // Other letters, such as the s of samplers, keep the register written in the source.
            if (kind < 0)
                continue;
            // The name is the word just before the colon: "Texture2D<float4> albedo :
            // register(t0);" gives "albedo". Stopping at ">" also covers a name written right
            // after the type.
            size_t colon = line.rfind(':', reg);
            std::string name;
            if (colon != std::string::npos) {
                size_t e = colon;
                while (e > 0 && line[e - 1] == ' ')
                    --e;
                size_t b = e;
                while (b > 0 && line[b - 1] != ' ' && line[b - 1] != '\t' && line[b - 1] != '>')
                    --b;
                name = line.substr(b, e - b);
            }
            ResourceDeclaration decl;
            decl.name = name;
            decl.kind = kind;
            decl.view = kind != ResourceDeclaration::eConstantBuffer;
            decl.shared = shared;
            decl.line = i;
            // "register(" has nine characters. registerPos ends up just behind the letter, where
            // sourceFor cuts the line and writes a new number.
            size_t letterPos = reg + 9;
            while (letterPos < line.size() && line[letterPos] == ' ')
                ++letterPos;
            decl.registerPos = letterPos + 1;
            if (kind == ResourceDeclaration::eConstantBuffer) {
                ++constantBufferCount;
                size_t closing = closingLine(i);
                // The second word is the member's name, cut at ";" and "[": "float4 offsets[16];"
                // gives "offsets". findUses needs these names because shader code refers to the
                // members and not to the buffer.
                for (size_t m = i + 2; m < closing; ++m) {
                    std::vector<std::string> words = splitWords(lines[m]);
                    if (words.size() < 2)
                        continue;
                    std::string member = words[1];
                    member = member.substr(0, member.find(';'));
                    member = trimmed(member);
                    member = member.substr(0, member.find('['));
                    if (!member.empty())
                        decl.members.insert(member);
                }
                resources[name] = decl;
                i = closing;
                continue;
            }
            kind == ResourceDeclaration::eSRV ? ++srvCount : ++uavCount;
            resources[name] = decl;
            continue;
        }
        bool isStruct = line.find("struct") != std::string::npos;
        // A line starting with "[" is an attribute such as [numthreads(8, 8, 1)], which has a
        // parenthesis but opens no function.
        if (isStruct || (!startsWith(line, "[") && line.find('(') != std::string::npos)) {
            BlockDeclaration block;
            block.name = tentative;
            block.firstLine = i;
            block.closingLine = closingLine(i);
            block.function = !isStruct;
            blocks[tentative] = block;
            i = block.closingLine;
        }
    }
}

// Splits the function bodies into identifiers. In "albedo.Sample(s, uv)" the word "albedo" is a
// use, while "Sample" is ignored because no scanned function has that name. Scopes are not
// tracked, so a local variable named like a buffer's member also counts as a use of that buffer.
void ShaderCompiler::findUses() {
    for (auto& [name, block] : blocks) {
        if (!block.function)
            continue;
        for (size_t k = block.firstLine + 2; k <= block.closingLine && k < lines.size(); ++k) {
            const std::string& line = lines[k];
            size_t end = line.find("//");
            if (end == std::string::npos)
                end = line.size();
            size_t p = 0;
            while (p < end) {
                if (!isIdentStart(line[p])) {
                    // Skip numbers whole so "1e5f" is not read as identifiers.
                    if (std::isdigit(static_cast<unsigned char>(line[p])))
                        while (p < end && isIdentChar(line[p]))
                            ++p;
                    else
                        ++p;
                    continue;
                }
                size_t q = p;
                while (q < end && isIdentChar(line[q]))
                    ++q;
                std::string word = line.substr(p, q - p);
                if (q < end && line[q] == '(') {
                    auto callee = blocks.find(word);
                    if (callee != blocks.end() && callee->second.function)
                        block.calls.insert(word);
                } else {
                    block.usedWords.insert(word);
                }
                p = q;
            }
        }
        for (const std::string& word : block.usedWords)
            if (resources.count(word))
                block.usedResources.insert(word);
        for (const auto& [rname, decl] : resources) {
            // One member is enough to mark the whole buffer, since buffers are bound as units.
            if (decl.kind != ResourceDeclaration::eConstantBuffer)
                continue;
            for (const std::string& member : decl.members)
                if (block.usedWords.count(member)) {
                    block.usedResources.insert(rname);
                    break;
                }
        }
    }
    // Runs only after the loop above has given each function its direct uses, because completeUses
    // merges callees in whatever order the calls lead to.
    for (auto& [name, block] : blocks)
        if (block.function)
            completeUses(block, 0);
}

// Adds to a function what its callees use, depth first. If PSMain calls shade, and shade calls a
// function that reads a fog buffer, that buffer ends up in the sets of all three. A finished
// function is not walked again.
void ShaderCompiler::completeUses(BlockDeclaration& function, int depth) {
    if (function.usesComplete || depth > 64)
        return;
    function.usesComplete = true;  // set first: recursion in HLSL is an error, but must not hang us
    for (const std::string& callee : function.calls) {
        auto it = blocks.find(callee);
        if (it == blocks.end() || &it->second == &function)
            continue;
        completeUses(it->second, depth + 1);
        function.usedResources.insert(it->second.usedResources.begin(), it->second.usedResources.end());
    }
}

// Lists what an entry point reaches of one kind, and nothing for an unknown entry. sourceFor
// numbers registers from this list and buildPasses fills the binding lists from it, so position n
// in the list is register n. Changing the order for one of them alone would bind resources to the
// wrong registers. The pointers lead into resources and last only as long as its entries.
std::vector<const ResourceDeclaration*> ShaderCompiler::usedResources(const std::string& entry, int kind) const {
    std::vector<const ResourceDeclaration*> out;
    auto it = blocks.find(entry);
    if (it == blocks.end())
        return out;
    for (const std::string& name : it->second.usedResources) {
        auto r = resources.find(name);
        if (r != resources.end() && r->second.kind == kind)
            out.push_back(&r->second);
    }
    // Register order is declaration order.
    std::sort(out.begin(), out.end(), [](auto* a, auto* b) { return a->line < b->line; });
    return out;
}

// Builds the text for one entry point, with the resources it uses numbered from 0 within each
// kind. With textures A, B and C declared in that order and only A and C used, A gets t0, C gets
// t1 and B gets t2.
std::string ShaderCompiler::sourceFor(const std::string& entry) {
    // The numbers of the previous entry point must go first, as -1 marks what is still to be
    // numbered.
    for (auto& [name, decl] : resources)
        decl.registerNumber = -1;
    int next[3] = {0, 0, 0};
    for (int kind = 0; kind < 3; ++kind)
        for (const ResourceDeclaration* used : usedResources(entry, kind))
            resources[used->name].registerNumber = next[kind]++;
    // Unused resources stay in the text, so they get the numbers after the used ones and cannot
    // collide with them.
    std::vector<ResourceDeclaration*> rest;
    for (auto& [name, decl] : resources)
        if (decl.registerNumber < 0)
            rest.push_back(&decl);
    std::sort(rest.begin(), rest.end(), [](auto* a, auto* b) { return a->line < b->line; });
    for (ResourceDeclaration* decl : rest)
        decl->registerNumber = next[decl->kind]++;
    for (auto& [name, decl] : resources) {
        std::string& line = lines[decl.line];
        // The part before registerPos never changes, so the line can be rewritten for one entry
        // after another. All that followed the old number is dropped, hence the closing ")" and
        // the ";" for views. A constant buffer gets no semicolon because its brace follows on the
        // next line.
        line = line.substr(0, decl.registerPos) + std::to_string(decl.registerNumber) + ")" +
               (decl.kind == ResourceDeclaration::eConstantBuffer ? "" : ";");
    }
    std::string text;
    for (const std::string& l : lines) {
        text += l;
        text += "\n";
    }
    return text;
}

// Resets the compiler and runs the text steps in the order they depend on each other. Samplers are
// checked while preamble and source lines can still be told apart by origin, the passes block is
// blanked before the declarations are scanned, and uses are sought once all names are known.
bool ShaderCompiler::prepare(const std::string& file, const std::vector<std::string>& preamble) {
    path = file;
    lines = preamble;
    // Preamble lines get the default origin with their own line number, so that messages about
    // them can still be placed.
    origins.assign(preamble.size(), LineOrigin{});
    for (size_t i = 0; i < origins.size(); ++i)
        origins[i].line = i + 1;
    sourceFiles.clear();
    passDescriptions.clear();
    if (!expandIncludes(file, 0) || !resolveSamplerClashes() || !parsePasses())
        return false;
    scanDeclarations();
    findUses();
    return true;
}

// Derives the vertex layout from the struct that the entry point takes as its first parameter. For
// "VSMain(VSIn input)" that is VSIn. For "VSMain(uint id : SV_VertexID)" the word "uint" names no
// struct and the result is false, which buildInputLayouts takes as "no vertex buffers". The
// signature has to stand on one line.
bool ShaderCompiler::inputElements(const std::string& vertexEntry, std::vector<gpu::InputElementDesc>& out,
                                   std::string& structName) const {
    out.clear();
    auto entry = blocks.find(vertexEntry);
    if (entry == blocks.end())
        return false;
    const std::string& signature = lines[entry->second.firstLine];
    size_t open = signature.find('('), close = signature.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open)
        return false;
    std::string params = trimmed(signature.substr(open + 1, close - open - 1));
    structName = params.substr(0, params.find(' '));
    auto block = blocks.find(structName);
    if (block == blocks.end() || block->second.function)
        return false;
    uint32_t slot = 0;
    for (size_t k = block->second.firstLine + 2; k < block->second.closingLine; ++k) {
        const std::string& line = lines[k];
        // The mark "{i}" starts a new slot with the member on the same line, and it holds for the
        // members after it. It is read before the comment is cut off, so it can stand in a
        // trailing comment. Slot 0 advances per vertex, later slots once per instance.
        if (line.find("{i}") != std::string::npos)
            ++slot;
        std::string code = line.substr(0, line.find("//"));
        size_t colon = code.find(':');
        if (colon == std::string::npos)
            continue;
        std::vector<std::string> words = splitWords(code.substr(0, colon));
        if (words.size() < 2)
            continue;
        std::string semantic = trimmed(code.substr(colon + 1));
        semantic = trimmed(semantic.substr(0, semantic.find(';')));
        // System values are supplied by the pipeline and not by a vertex buffer, so they take no
        // element.
        if (startsWith(lower(semantic), "sv_"))
            continue;
        uint32_t count = 1;
        size_t bracket = code.find('[');
        // Only a bracket before the colon is an array size. A size that atoi cannot read, such as
        // a named constant, counts as 1.
        if (bracket != std::string::npos && bracket < colon)
            count = uint32_t(std::max(1, std::atoi(code.c_str() + bracket + 1)));
        // The word before the name, so that modifiers in front of the type do not matter.
        std::string type = words[words.size() - 2];
        char base = startsWith(type, "uint") ? 'u' : startsWith(type, "int") ? 'i' : 'f';
        // The first digit gives the components, "float3" giving 3. A type without one is a scalar.
        size_t digits = type.find_first_of("1234");
        uint32_t components = digits == std::string::npos ? 1 : uint32_t(type[digits] - '0');
        // "float3x4" becomes three elements of four components, as no single element format holds
        // a matrix. In an array the rows of all matrices follow one another.
        if (type.find('x') != std::string::npos && digits != std::string::npos) {
            // floatRxC: R rows of C components
            count *= components;
            size_t x = type.find('x');
            components = x + 1 < type.size() ? uint32_t(type[x + 1] - '0') : 4;
        }
        static const gpu::GpuFormat formats[3][4] = {
            {gpu::eFormatR32Float, gpu::eFormatR32G32Float, gpu::eFormatR32G32B32Float, gpu::eFormatR32G32B32A32Float},
            {gpu::eFormatR32Sint, gpu::eFormatR32G32Sint, gpu::eFormatR32G32B32Sint, gpu::eFormatR32G32B32A32Sint},
            {gpu::eFormatR32Uint, gpu::eFormatR32G32Uint, gpu::eFormatR32G32B32Uint, gpu::eFormatR32G32B32A32Uint}};
        if (components < 1 || components > 4)
            return false;
        // Splits the index off the semantic: "TEXCOORD2" gives "TEXCOORD" and 2, and a name
        // without digits has index 0. With count 3 the elements get the indices 2, 3 and 4.
        size_t end = semantic.size();
        while (end > 0 && std::isdigit(static_cast<unsigned char>(semantic[end - 1])))
            --end;
        uint32_t index = end < semantic.size() ? uint32_t(std::atoi(semantic.c_str() + end)) : 0;
        for (uint32_t e = 0; e < count; ++e) {
            gpu::InputElementDesc d;
            d.semanticName = semantic.substr(0, end);
            d.semanticIndex = index + e;
            // The row is the base type, the column the number of components less one.
            d.format = formats[base == 'f' ? 0 : base == 'i' ? 1 : 2][components - 1];
            d.inputSlot = slot;
            d.perInstance = slot > 0;
            d.instanceDataStepRate = slot > 0 ? 1 : 0;
            out.push_back(d);
        }
    }
    return true;
}

// ---- compiling and building -----------------------------------------------

namespace {

constexpr int kVertex = 0, kCompute = 3;

// What one compile makes, by stage (vertex, geometry, pixel, compute) and
// entry point: the compiled code with its reflection, and the device's stages.
struct Stages {
    std::map<std::string, gpu::CompiledStage> code[4];
    std::map<std::string, std::shared_ptr<gpu::ShaderStage>> objects[4];
    std::map<std::string, std::shared_ptr<gpu::InputLayout>> layoutsByEntry;
};

// One compile per entry point and stage, each entry once.
bool compileStages(ShaderCompiler& compiler, const std::string& file, gpu::Device& device, ShaderProgram& program,
                   Stages& stages) {
    gpu::BindingTable bindings;
    // Succeeds at once for a stage the pass does not have and for an entry already built, so
    // passes that share a vertex shader share its object.
    auto compileEntry = [&](int stage, const std::string& entry) {
        if (entry.empty() || stages.objects[stage].count(entry))
            return true;
        gpu::CompiledStage out;
        std::string errors;
        // Made afresh for each entry, since the register numbers in the lines are those of the
        // last entry asked for. The line count stays the same, so locateErrors can still place the
        // messages.
        std::string source = compiler.sourceFor(entry);
        if (!gpu::HlslCompiler::compile(source, entry, kProfiles[stage], file + ":" + entry, bindings, out, errors)) {
            log(ePriorityError, "%s\n", compiler.locateErrors(errors).c_str());
            log(ePriorityCritical, "Failed to compile %s shader '%s'.", kStageNames[stage], entry.c_str());
            return false;
        }
        auto object = device.createShader(out);
        if (!object) {
            log(ePriorityCritical, "Failed to create %s shader '%s'.", kStageNames[stage], entry.c_str());
            return false;
        }
        stages.objects[stage][entry] = object;
        program.stages.push_back(object);
        // Moved only after createShader has read it. The reflection is needed later for the
        // constant buffers, and the vertex code for the input layouts.
        stages.code[stage][entry] = std::move(out);
        return true;
    };
    for (const PassDescription& p : compiler.passDescriptions) {
        // A compute entry takes precedence: other stages named in the same pass are not compiled.
        // For a drawing pass the first stage that fails ends the chain.
        bool ok = p.hasCompute ? compileEntry(kCompute, p.compute)
                               : compileEntry(0, p.vertex) && compileEntry(1, p.geometry) && compileEntry(2, p.pixel);
        if (!ok)
            return false;
    }
    return true;
}

// Input layouts, one per input struct.
bool buildInputLayouts(const ShaderCompiler& compiler, gpu::Device& device, ShaderProgram& program, Stages& stages) {
    // Entry points that take the same struct share one layout, which is created against the code
    // of the first of them.
    std::map<std::string, std::shared_ptr<gpu::InputLayout>> layoutsByStruct;
    auto& layoutsByEntry = stages.layoutsByEntry;
    for (const PassDescription& p : compiler.passDescriptions) {
        if (p.hasCompute || !p.hasVertex || layoutsByEntry.count(p.vertex))
            continue;
        std::vector<gpu::InputElementDesc> elements;
        std::string structName;
        if (!compiler.inputElements(p.vertex, elements, structName)) {
            // The null is stored on purpose: the entry then counts as handled, and buildPasses
            // gives its pass no layout.
            layoutsByEntry[p.vertex] = nullptr;  // no input struct: vertices come from ids
            continue;
        }
        auto known = layoutsByStruct.find(structName);
        if (known != layoutsByStruct.end()) {
            layoutsByEntry[p.vertex] = known->second;
            continue;
        }
        std::string error;
        auto layout = device.createInputLayout(elements, stages.code[kVertex][p.vertex], error);
        if (!layout) {
            log(ePriorityError, "%s\n", error.c_str());
            log(ePriorityCritical, "Failed to create vertex input layout for struct '%s'", structName.c_str());
            return false;
        }
        layoutsByStruct[structName] = layout;
        layoutsByEntry[p.vertex] = layout;
        program.inputLayouts.push_back(layout);
    }
    return true;
}

// Constant buffers and their variables: compute entries first, then vertex,
// geometry and pixel. A shared buffer the manager holds already is reused.
void bindConstantBuffers(const ShaderCompiler& compiler, ShaderManager* manager, ShaderProgram& program,
                         const Stages& stages) {
    for (int stage : {3, 0, 1, 2}) {
        for (auto& [entry, compiled] : stages.code[stage]) {
            for (const gpu::ReflectedConstantBuffer& rcb : compiled.reflection.constantBuffers) {
                // The first entry point whose reflection lists a buffer sets it up. The others
                // find it by name and use the same object.
                if (program.constantBuffers.count(rcb.name))
                    continue;
                auto decl = compiler.resources.find(rcb.name);
                // Sharing needs both the word in the source and a manager to hold the buffer.
                // Otherwise the program gets a buffer of its own.
                bool shared = decl != compiler.resources.end() && decl->second.shared && manager;
                if (shared) {
                    auto held = manager->sharedConstantBuffers.find(rcb.name);
                    if (held != manager->sharedConstantBuffers.end()) {
                        ConstantBuffer* cb = held->second;
                        program.constantBuffers[rcb.name] = cb;
                        // The two lists run in parallel, so each handle is entered under its own
                        // name. Values set through one shader are then seen by the others that use
                        // the buffer.
                        for (size_t v = 0; v < cb->variables.size(); ++v)
                            program.variables[cb->variableNames[v]] = cb->variables[v];
                        continue;
                    }
                }
                auto* cb = new ConstantBuffer();
                cb->shared = shared;
                cb->create(rcb.size);
                for (const gpu::ReflectedVariable& rv : rcb.variables) {
                    // A variable reaching past the buffer's end gets no handle, as writes through
                    // it would leave the data.
                    if (rv.offset + rv.size > rcb.size)
                        continue;
                    ShaderVariable*& handle = program.variables[rv.name];
                    if (!handle)
                        handle = new ShaderVariable();
                    // The handle keeps an address inside the buffer's data, so create has to come
                    // first and the data must not be reallocated afterwards.
                    handle->point(cb->data.data() + rv.offset, rv.size, cb);
                    if (shared)
                        manager->sharedVariables[rv.name] = handle;
                    cb->variables.push_back(handle);
                    cb->variableNames.push_back(rv.name);
                }
                program.constantBuffers[rcb.name] = cb;
                // From here on, later shaders that declare this buffer as shared take the branch
                // above.
                if (shared)
                    manager->sharedConstantBuffers[rcb.name] = cb;
            }
        }
    }
}

// Cells, then the passes with what each stage binds.
void buildPasses(const ShaderCompiler& compiler, ShaderManager* manager, ShaderProgram& program, Stages& stages) {
    // Each declared texture or writable view gets a cell, used or not, so that looking it up by
    // name succeeds even if no pass binds it.
    for (auto& [name, decl] : compiler.resources) {
        if (decl.kind == ResourceDeclaration::eSRV)
            program.srvCells[name] = std::make_unique<SRVCell>();
        else if (decl.kind == ResourceDeclaration::eUAV)
            program.uavCells[name] = std::make_unique<UAVCell>();
    }
    // One count serves both kinds, so it has to cover the larger of the two.
    if (manager)
        manager->growEmptyViews(std::max(program.srvCells.size(), program.uavCells.size()));
    // Gathers what one stage binds. The order comes from usedResources, as the register numbers
    // did in sourceFor, so the index in each list is the register.
    auto bindingsOf = [&](const std::string& entry) {
        StageBindings b;
        if (entry.empty())
            return b;
        for (const ResourceDeclaration* r : compiler.usedResources(entry, ResourceDeclaration::eSRV))
            b.srvCells.push_back(program.srvCells[r->name].get());
        for (const ResourceDeclaration* r : compiler.usedResources(entry, ResourceDeclaration::eUAV))
            b.uavCells.push_back(program.uavCells[r->name].get());
        for (const ResourceDeclaration* r : compiler.usedResources(entry, ResourceDeclaration::eConstantBuffer)) {
            auto cb = program.constantBuffers.find(r->name);
            // A buffer found by the text scan may be absent from the reflection. Its null entry
            // holds the place, as leaving it out would move the buffers after it down by one
            // register.
            b.constantBuffers.push_back(cb == program.constantBuffers.end() ? nullptr : cb->second->buffer.get());
        }
        return b;
    };
    for (const PassDescription& p : compiler.passDescriptions) {
        ShaderPass* pass = nullptr;
        if (p.hasCompute) {
            auto* c = new ShaderPassCompute();
            c->computeShader = stages.objects[kCompute][p.compute];
            c->compute = bindingsOf(p.compute);
            pass = c;
        } else {
            auto* r = new ShaderPassRender();
            if (p.hasVertex)
                r->inputLayout = stages.layoutsByEntry[p.vertex];
            r->vertexShader = p.hasVertex ? stages.objects[0][p.vertex] : nullptr;
            r->geometryShader = p.hasGeometry ? stages.objects[1][p.geometry] : nullptr;
            r->pixelShader = p.hasPixel ? stages.objects[2][p.pixel] : nullptr;
            r->vertex = bindingsOf(p.vertex);
            r->geometry = bindingsOf(p.geometry);
            r->pixel = bindingsOf(p.pixel);
            pass = r;
        }
        // Of two passes with the same name the map keeps the later one, while passList keeps both
        // in source order.
        program.passes[p.name] = pass;
        program.passList.push_back(pass);
    }
}

}  // namespace

// Returns null on failure and discards what was built so far. The steps that can fail all come
// before bindConstantBuffers, so a failed compile enters no shared buffer in the manager.
std::unique_ptr<ShaderProgram> ShaderCompiler::compile(const std::string& file) {
    ShaderManager* manager = globals->shaderManager;
    gpu::Device* device = d3dGlobals->device;
    auto fail = [&]() -> std::unique_ptr<ShaderProgram> {
        log(ePriorityError, "Shader '%s' compilation failed!\n", file.c_str());
        return nullptr;
    };
    if (!device)
        return fail();
    // Held until the end, because looking up and adding shared buffers has to be one step as seen
    // by other threads.
    std::unique_lock<std::recursive_mutex> lock;
    if (manager)
        lock = std::unique_lock<std::recursive_mutex>(manager->lock());
    // HLSL packs matrices by column unless told otherwise, so this has to precede every
    // declaration in the source.
    std::vector<std::string> preamble{"#pragma pack_matrix(row_major)"};
    if (manager)
        manager->appendPreamble(preamble);
    else
        for (const std::string& s : ShaderManager::samplerDeclarations())
            preamble.push_back(s);
    if (!prepare(file, preamble))
        return fail();

    auto program = std::make_unique<ShaderProgram>();
    Stages stages;
    // Layouts need the compiled vertex code, so they are tried only when all stages succeeded.
    if (!compileStages(*this, file, *device, *program, stages) || !buildInputLayouts(*this, *device, *program, stages))
        return fail();
    // Has to run before buildPasses, which looks up the buffers made here.
    bindConstantBuffers(*this, manager, *program, stages);
    buildPasses(*this, manager, *program, stages);
    return program;
}

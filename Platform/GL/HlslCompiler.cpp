/*
 * Screens and prepares an HLSL source in this process and leaves the compile itself to the compile
 * server. compile refuses unknown profiles and known crashing constructs, rewrites the text, and
 * sends it along with the binding table; the answer brings back the stage and the updated table.
 * Stages that are to link into one program must pass through the same table one after another,
 * because that is how a semantic gets the same location in each.
 */
#include "Platform/GL/HlslCompiler.h"

#include <cctype>
#include <regex>

#include "Platform/GL/HlslCompileServer.h"

namespace gpu {

// A new name takes next and reserves count numbers: with next = 3 and count = 4 it gets 3 and
// leaves next at 7. A known name returns its first value, and count is then ignored.
uint32_t BindingTable::assign(Space& space, const std::string& name, uint32_t count) {
    auto it = space.names.find(name);
    if (it != space.names.end())
        return it->second;
    uint32_t value = space.next;
    space.next += count;
    space.names.emplace(name, value);
    return value;
}

// The key for "Light" in the pixel stage is "2:Light", so stages share one number space but never
// an entry.
uint32_t BindingTable::assign(Space& space, Stage stage, const std::string& name) {
    return assign(space, std::to_string(int(stage)) + ":" + name, 1);
}

void HlslCompiler::splitSemantic(const std::string& semantic, std::string& name, uint32_t& index) {
    size_t end = semantic.size();
    while (end > 0 && std::isdigit(static_cast<unsigned char>(semantic[end - 1])))
        --end;
    name.clear();
    for (size_t i = 0; i < end; ++i)
        name += char(std::toupper(static_cast<unsigned char>(semantic[i])));
    // At most nine digits are read, which keeps stoul within range; a semantic without digits gets
    // index 0.
    index = end < semantic.size() ? uint32_t(std::stoul(semantic.substr(end, 9))) : 0;
}

std::string HlslCompiler::rewriteSource(const std::string& source) {
    // The front end knows no "unsigned int"; "uint" is the same type. Line
    // breaks inside the match stay, so error lines still count right.
    static const std::regex unsignedInt("\\bunsigned\\s+int\\b");
    std::string out;
    auto last = source.cbegin();
    for (std::sregex_iterator it(source.begin(), source.end(), unsignedInt), end; it != end; ++it) {
        out.append(last, (*it)[0].first);
        out += "uint";
        for (auto c = (*it)[0].first; c != (*it)[0].second; ++c)
            if (*c == '\n')
                out += '\n';
        last = (*it)[0].second;
    }
    out.append(last, source.cend());
    return out;
}

// The patterns run over the raw text, so a match in a comment or an inactive #if branch refuses
// the source as well.
std::string HlslCompiler::findCrashingConstruct(const std::string& source, const std::string& profile) {
    static const std::regex integerMatrix("\\b(u?int|bool|min16u?int|dword)[1-4]x[1-4]\\b");
    static const std::regex integerMatrixTemplate("\\bmatrix\\s*<\\s*(u?int|bool|min16u?int|dword)\\s*,[^>]*>");
    // Clip and cull distances entering a geometry shader, in any spelling.
    static const std::regex distance("\\bSV_(Clip|Cull)Distance[0-9]*\\b", std::regex::icase);
    std::smatch m;
    if (std::regex_search(source, m, integerMatrix) || std::regex_search(source, m, integerMatrixTemplate))
        return "integer matrix type '" + m.str() + "'";
    if (!profile.empty() && profile[0] == 'g' && std::regex_search(source, m, distance))
        return m.str() + " in a geometry shader";
    return {};
}

// Looks at the first two characters only. The translator treats any letter other than v, g and p
// as compute, so other letters have to be stopped here.
bool HlslCompiler::knownProfile(const std::string& profile) {
    return profile.size() >= 2 && std::string("vgpc").find(profile[0]) != std::string::npos && profile[1] == 's';
}

bool HlslCompiler::compile(const std::string& source, const std::string& entryPoint, const std::string& profile,
                           const std::string& debugName, BindingTable& bindings, CompiledStage& out,
                           std::string& errors) {
    if (!knownProfile(profile)) {
        errors = "unknown profile '" + profile + "'";
        return false;
    }
    // The screen is the fast path for what is known; the server catches the rest.
    std::string construct = findCrashingConstruct(source, profile);
    if (!construct.empty()) {
        errors = debugName + ": the HLSL front end cannot compile a source with an " + construct;
        return false;
    }
    HlslWire::Request request{rewriteSource(source), entryPoint, profile, debugName, bindings};
    HlslWire::Answer answer;
    std::string failure;
    if (!HlslCompileServer::instance().compile(request, answer, failure)) {
        errors = debugName + ": " + failure;
        return false;
    }
    if (!answer.ok) {
        errors = answer.errors;
        return false;
    }
    // The caller's table and stage are written only after success, so numbers handed out during a
    // failed compile do not reach them.
    bindings = std::move(answer.bindings);
    out = std::move(answer.stage);
    return true;
}

}  // namespace gpu

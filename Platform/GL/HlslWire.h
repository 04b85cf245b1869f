#pragma once
#include <string>

#include "Platform/GL/HlslCompiler.h"

namespace gpu {

// The messages between the engine and its compile server: one request (the
// text, entry point, profile, name and the file's binding table so far) and
// one answer (success, messages, the compiled stage and the binding table
// after it). Reading checks every length and count against what is left.
class HlslWire {
public:
    struct Request {
        std::string source, entryPoint, profile, debugName;
        BindingTable bindings;
    };
    struct Answer {
        bool ok = false;
        std::string errors;
        CompiledStage stage;
        BindingTable bindings;
    };

    static std::string encode(const Request& request);
    static std::string encode(const Answer& answer);
    static bool decode(const std::string& bytes, Request& request);
    static bool decode(const std::string& bytes, Answer& answer);

private:
    class Writer;
    class Reader;
    static void put(Writer& w, const BindingTable& table);
    static bool get(Reader& r, BindingTable& table);
    static void put(Writer& w, const CompiledStage& stage);
    static bool get(Reader& r, CompiledStage& stage);
};

}  // namespace gpu

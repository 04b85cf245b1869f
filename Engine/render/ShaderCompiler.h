#pragma once
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Platform/GL/GpuDevice.h"
#include "core/System.h"
#include "render/D3DObject.h"

class ShaderProgram;
class ShaderManager;

struct PassDescription {
    std::string name;
    bool hasVertex = false, hasGeometry = false, hasPixel = false, hasCompute = false;
    std::string vertex, geometry, pixel, compute;
};

struct ResourceDeclaration {
    enum Kind { eSRV = 0, eUAV = 1, eConstantBuffer = 2 };
    std::string name;
    int kind = eSRV;
    bool view = true;
    bool shared = false;
    size_t line = 0;
    size_t registerPos = 0;  // just behind the register letter
    int registerNumber = -1;
    std::set<std::string> members;  // constant buffers
};

struct BlockDeclaration {
    std::string name;
    size_t firstLine = 0, closingLine = 0;
    bool function = false;
    std::set<std::string> calls;
    std::set<std::string> usedWords;
    std::set<std::string> usedResources;
    bool usesComplete = false;
};

// Turns one HLSL file under "Shaders/" into a ShaderProgram: its own text
// front end (includes, comments, the "passes" block, declarations, register
// renumbering per entry point, input structs), then one compile per entry
// point and stage, reflection, constant buffers, cells and passes.
class ShaderCompiler : public D3DObject, public System {
public:
    // The whole compile; none on failure (logged).
    std::unique_ptr<ShaderProgram> compile(const std::string& path);

    // Front end, usable without a device. preamble: the manager's lines.
    bool prepare(const std::string& path, const std::vector<std::string>& preamble);
    bool expandIncludes(const std::string& path, int depth);
    bool parsePasses();
    void scanDeclarations();
    void findUses();
    // Renumbers the registers for the entry point and returns the text the
    // HLSL compiler gets (lines joined with "\n").
    std::string sourceFor(const std::string& entryPoint);
    // Used resources of the entry point by kind, in register order.
    std::vector<const ResourceDeclaration*> usedResources(const std::string& entryPoint, int kind) const;
    // Input slot of each input element of the vertex entry's struct, and the
    // elements' layout read from the struct's text.
    bool inputElements(const std::string& vertexEntry, std::vector<gpu::InputElementDesc>& out,
                       std::string& structName) const;

    // Where a line of the text came from: the file (an index into
    // sourceFiles, -1 for the preamble) and its line there, from 1.
    struct LineOrigin {
        int file = -1;
        size_t line = 0;
    };
    // The front end's messages with positions in the compiled text ("0:32:")
    // named by the file and line the author wrote ("Shaders/a.hlsl:45:").
    std::string locateErrors(const std::string& errors) const;
    // Drops the preamble's declaration of a sampler the file declares itself
    // at the same register; false (logged) when the file declares it at
    // another one.
    bool resolveSamplerClashes();

    std::vector<std::string> lines;
    std::vector<LineOrigin> origins;  // one per line
    std::vector<std::string> sourceFiles;
    std::vector<PassDescription> passDescriptions;
    std::map<std::string, ResourceDeclaration> resources;
    std::map<std::string, BlockDeclaration> blocks;
    int constantBufferCount = 0, srvCount = 0, uavCount = 0;

private:
    void completeUses(BlockDeclaration& function, int depth);
    size_t closingLine(size_t declarationLine) const;
    std::string path;
};

/*
 * Frees a compiled program, and lets a recompiled one take over the pass, variable and cell
 * objects that callers already point to. The earlier objects keep their addresses and receive the
 * new contents or are repointed. Passes go first, then cells, whose rebinding walks the final pass
 * list, then variables. Earlier objects without a counterpart are kept too, so old pointers stay
 * valid while this program lives.
 */
#include "render/ShaderProgram.h"

#include <cstring>
#include <set>
#include <typeinfo>

#include "render/ConstantBuffer.h"
#include "render/ShaderPassCompute.h"
#include "render/ShaderPassRender.h"
#include "render/ShaderVariable.h"

// Variables are freed before constant buffers because the loop below reads each handle's buffer to
// see whether it is shared. The passes map owns nothing: passList and retiredPasses do the
// deleting.
ShaderProgram::~ShaderProgram() {
    for (ShaderPass* pass : passList)
        delete pass;
    passList.clear();
    for (ShaderPass* pass : retiredPasses)
        delete pass;
    retiredPasses.clear();
    passes.clear();
    srvCells.clear();
    uavCells.clear();
    // Handles of shared buffers belong to the ShaderManager.
    std::set<ShaderVariable*> owned;
    // One handle can be listed under several names; the set makes sure it is deleted once.
    for (auto& [name, variable] : variables)
        if (!variable->getBuffer() || !variable->getBuffer()->shared)
            owned.insert(variable);
    for (ShaderVariable* v : owned)
        delete v;
    variables.clear();
    for (auto& [name, buffer] : constantBuffers) {
        if (buffer->shared)
            continue;
        buffer->release(false);
        delete buffer;
    }
    constantBuffers.clear();
    stages.clear();
    inputLayouts.clear();
}

namespace {
template <typename Cell>
void rebind(std::vector<Cell*>& cells, Cell* from, Cell* to) {
    for (Cell*& c : cells)
        if (c == from)
            c = to;
}
// Swaps a cell pointer in the stages of each listed pass; passes of another kind are left alone.
template <typename Cell>
void rebindAll(std::vector<ShaderPass*>& passes, Cell* from, Cell* to) {
    for (ShaderPass* pass : passes) {
        std::vector<StageBindings*> stages;
        if (auto* r = dynamic_cast<ShaderPassRender*>(pass))
            stages = {&r->vertex, &r->geometry, &r->pixel};
        else if (auto* c = dynamic_cast<ShaderPassCompute*>(pass))
            stages = {&c->compute};
        for (StageBindings* b : stages) {
            if constexpr (std::is_same_v<Cell, SRVCell>)
                rebind(b->srvCells, from, to);
            else
                rebind(b->uavCells, from, to);
        }
    }
}
// Cells keep the view a holder stored; this program's passes bind the kept cell.
template <typename Cell>
void adoptCells(std::map<std::string, std::unique_ptr<Cell>>& mine, std::map<std::string, std::unique_ptr<Cell>>& theirs,
                std::vector<std::unique_ptr<Cell>>& retired, std::vector<std::unique_ptr<Cell>>& theirRetired,
                std::vector<ShaderPass*>& passes) {
    for (auto& [name, cell] : theirs) {
        if (!cell)
            continue;
        auto it = mine.find(name);
        if (it == mine.end()) {
            // No cell of that name here: the earlier one is parked so that its address stays good.
            retired.push_back(std::move(cell));
            continue;
        }
        // Rebind first: the assignment below destroys this program's own cell, and a pass still
        // holding it would dangle.
        rebindAll(passes, it->second.get(), cell.get());
        it->second = std::move(cell);
    }
    theirs.clear();
    for (auto& cell : theirRetired)
        retired.push_back(std::move(cell));
    theirRetired.clear();
}
void clearBuffers(ShaderPass* pass) {
    if (auto* r = dynamic_cast<ShaderPassRender*>(pass))
        r->vertex.constantBuffers.clear(), r->geometry.constantBuffers.clear(), r->pixel.constantBuffers.clear();
    else if (auto* c = dynamic_cast<ShaderPassCompute*>(pass))
        c->compute.constantBuffers.clear();
}
bool sharedVariable(const ShaderVariable* v) {
    return v->getBuffer() && v->getBuffer()->shared;
}
}  // namespace

void ShaderProgram::adoptHandles(ShaderProgram& earlier) {
    // Passes, by position and kind.
    for (size_t i = 0; i < earlier.passList.size(); ++i) {
        ShaderPass* old = earlier.passList[i];
        ShaderPass* fresh = i < passList.size() ? passList[i] : nullptr;
        // typeid compares exact dynamic types, which makes the static_casts below valid. With
        // earlier passes [render, compute] and new ones [render, render], position 0 is merged,
        // the earlier compute pass is retired and the new second render pass stays as it is.
        bool same = fresh && typeid(*old) == typeid(*fresh);
        if (same) {
            if (auto* r = dynamic_cast<ShaderPassRender*>(old)) {
                auto* f = static_cast<ShaderPassRender*>(fresh);
                r->inputLayout = std::move(f->inputLayout);
                r->vertexShader = std::move(f->vertexShader);
                r->geometryShader = std::move(f->geometryShader);
                r->pixelShader = std::move(f->pixelShader);
                // The moved bindings point at this program's cells; adoptCells later swaps those
                // that have an earlier counterpart.
                r->vertex = std::move(f->vertex);
                r->geometry = std::move(f->geometry);
                r->pixel = std::move(f->pixel);
            } else if (auto* c = dynamic_cast<ShaderPassCompute*>(old)) {
                auto* f = static_cast<ShaderPassCompute*>(fresh);
                c->computeShader = std::move(f->computeShader);
                c->compute = std::move(f->compute);
            } else {
                same = false;
            }
        }
        if (!same) {
            clearBuffers(old);  // the earlier buffers go with the earlier program
            retiredPasses.push_back(old);
            continue;
        }
        // Names must move to the old object before fresh is deleted.
        for (auto& [name, pass] : passes)
            if (pass == fresh)
                pass = old;
        passList[i] = old;
        delete fresh;
    }
    // Emptied so that the earlier program's destructor does not delete passes now owned here.
    earlier.passList.clear();
    earlier.passes.clear();
    for (ShaderPass* pass : earlier.retiredPasses)
        retiredPasses.push_back(pass);
    earlier.retiredPasses.clear();

    // Cells: this program's passes are final now, so they are rebound here.
    adoptCells(srvCells, earlier.srvCells, retiredSrvCells, earlier.retiredSrvCells, passList);
    adoptCells(uavCells, earlier.uavCells, retiredUavCells, earlier.retiredUavCells, passList);

    // Variables: the shared ones belong to the ShaderManager and are the same in both.
    std::map<ShaderVariable*, ShaderVariable*> keptFor;  // this program's handle -> the earlier one in its place
    std::set<ShaderVariable*> kept;
    for (auto& [name, old] : earlier.variables) {
        if (sharedVariable(old) || kept.count(old))
            continue;
        kept.insert(old);
        auto it = variables.find(name);
        ShaderVariable* fresh = it != variables.end() ? it->second : nullptr;
        if (fresh && !sharedVariable(fresh) && !keptFor.count(fresh)) {
            // The value carries over only when the sizes match: a matrix of 64 bytes before and
            // after keeps it, while 12 bytes grown to 16 start with the new program's contents.
            // The copy has to precede point(), which overwrites the old location and size.
            if (old->getLocation() && fresh->getLocation() && old->getSize() == fresh->getSize()) {
                std::memcpy(fresh->getLocation(), old->getLocation(), fresh->getSize());
                if (fresh->getBuffer())
                    fresh->getBuffer()->changed = true;
            }
            old->point(fresh->getLocation(), fresh->getSize(), fresh->getBuffer());
            keptFor[fresh] = old;
            continue;
        }
        // No counterpart: the handle is emptied, and filed under a number so that the destructor
        // still finds and deletes it.
        old->point(nullptr, 0, nullptr);
        variables[std::to_string(placeholderCounter++)] = old;
    }
    // Names of replaced handles are switched before the deletes below, or the map would hold freed
    // pointers.
    for (auto& [name, v] : variables)
        if (auto it = keptFor.find(v); it != keptFor.end())
            v = it->second;
    for (auto& [fresh, old] : keptFor)
        delete fresh;
    earlier.variables.clear();
}

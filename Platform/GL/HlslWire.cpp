/*
 * Flattens a compile request or answer into one byte string and rebuilds it on the other side.
 * Everything travels as a 32-bit number or a length-prefixed string, with no tags or version mark,
 * so the order of calls in each put is the format and the matching get must read the same fields
 * in the same order. Writer appends to a string, while Reader moves a cursor over the caller's
 * bytes. The first value that does not fit makes a read return false, which get and decode pass
 * straight up, leaving the target partly filled.
 */
#include "Platform/GL/HlslWire.h"

#include <cstring>

namespace gpu {

namespace {
// Far above any real shader; only a corrupt message gets near these.
constexpr uint32_t kMaxString = 64u << 20;
// Bounds each element count before a resize, so a corrupt count cannot ask for a huge allocation.
// 65536 itself still passes.
constexpr uint32_t kMaxCount = 1u << 16;
}  // namespace

class HlslWire::Writer {
public:
    void u32(uint32_t v) {
        // Lowest byte first, whatever the host's byte order: 0x01020304 goes out as 04 03 02 01.
        for (int i = 0; i < 4; ++i)
            out += char((v >> (8 * i)) & 0xFF);
    }
    void str(const std::string& s) {
        u32(uint32_t(s.size()));
        out += s;
    }
    std::string out;
};

class HlslWire::Reader {
public:
    // Keeps pointers only, so the string must outlive the reader and stay unchanged.
    explicit Reader(const std::string& bytes) : p(bytes.data()), end(bytes.data() + bytes.size()) {}
    bool u32(uint32_t& v) {
        if (end - p < 4)
            return false;
        v = 0;
        // The unsigned cast matters where char is signed: byte 0xFF would otherwise widen to
        // 0xFFFFFFFF and overwrite the higher bytes.
        for (int i = 0; i < 4; ++i)
            v |= uint32_t(static_cast<unsigned char>(p[i])) << (8 * i);
        p += 4;
        return true;
    }
    bool count(uint32_t& n) { return u32(n) && n <= kMaxCount; }
    bool str(std::string& s) {
        uint32_t n = 0;
        // Compares the length with the bytes left instead of advancing p first, so the cursor
        // never passes end.
        if (!u32(n) || n > kMaxString || size_t(end - p) < n)
            return false;
        s.assign(p, n);
        p += n;
        return true;
    }
    // Checks the number while it is still 32 bits wide, limit included. After the cast it would be
    // too late: 256 stored in a byte reads as 0.
    template <typename T>
    bool small(T& v, uint32_t limit) {
        uint32_t x = 0;
        if (!u32(x) || x > limit)
            return false;
        v = T(x);
        return true;
    }
    bool done() const { return p == end; }

private:
    const char* p;
    const char* end;
};

void HlslWire::put(Writer& w, const BindingTable& t) {
    for (const BindingTable::Space* s :
         {&t.uniformBuffers, &t.storageBuffers, &t.images, &t.textureUnits, &t.varyings}) {
        w.u32(s->next);
        w.u32(uint32_t(s->names.size()));
        for (const auto& [name, value] : s->names) {
            w.str(name);
            w.u32(value);
        }
    }
}

bool HlslWire::get(Reader& r, BindingTable& t) {
    for (BindingTable::Space* s : {&t.uniformBuffers, &t.storageBuffers, &t.images, &t.textureUnits, &t.varyings}) {
        uint32_t n = 0;
        // Drops what the table held before, so old names do not mix with the received ones.
        s->names.clear();
        if (!r.u32(s->next) || !r.count(n))
            return false;
        for (uint32_t i = 0; i < n; ++i) {
            std::string name;
            uint32_t value = 0;
            if (!r.str(name) || !r.u32(value))
                return false;
            s->names[name] = value;
        }
    }
    return true;
}

void HlslWire::put(Writer& w, const CompiledStage& c) {
    w.u32(uint32_t(c.stage));
    w.str(c.entryPoint);
    w.str(c.debugName);
    w.str(c.glsl);
    const StageReflection& r = c.reflection;
    w.u32(uint32_t(r.constantBuffers.size()));
    for (const ReflectedConstantBuffer& cb : r.constantBuffers) {
        w.str(cb.name);
        w.u32(cb.slot);
        w.u32(cb.binding);
        w.u32(cb.size);
        w.u32(uint32_t(cb.variables.size()));
        for (const ReflectedVariable& v : cb.variables) {
            w.str(v.name);
            w.u32(v.offset);
            w.u32(v.size);
        }
    }
    w.u32(uint32_t(r.resources.size()));
    for (const ReflectedResource& res : r.resources) {
        w.str(res.name);
        w.u32(uint32_t(res.kind));
        w.u32(res.slot);
        w.u32(res.binding);
        w.u32(res.stride);
        w.u32(res.arrayed ? 1 : 0);
    }
    w.u32(uint32_t(r.samplers.size()));
    for (const CombinedSampler& s : r.samplers) {
        w.str(s.name);
        w.u32(s.textureSlot);
        // A negative slot survives the trip: -1 is sent as 0xFFFFFFFF and get casts it back to -1.
        w.u32(uint32_t(s.samplerSlot));
        w.u32(s.unit);
    }
    w.u32(uint32_t(r.inputs.size()));
    for (const ReflectedInput& in : r.inputs) {
        w.str(in.semanticName);
        w.u32(in.semanticIndex);
        w.u32(in.location);
        w.u32(in.components);
        // Going through unsigned char keeps the value within 0 to 255. A negative char widened
        // directly would exceed the limit that get allows.
        w.u32(uint32_t(static_cast<unsigned char>(in.componentType)));
    }
    // Sent without a count, so both sides must agree on the number of elements.
    for (uint32_t g : r.threadGroup)
        w.u32(g);
}

bool HlslWire::get(Reader& r, CompiledStage& c) {
    c = CompiledStage{};
    StageReflection& ref = c.reflection;
    uint32_t n = 0;
    // The limit keeps the number inside the stage enumeration before it is cast.
    if (!r.small(c.stage, kStageCount - 1) || !r.str(c.entryPoint) || !r.str(c.debugName) || !r.str(c.glsl) ||
        !r.count(n))
        return false;
    ref.constantBuffers.resize(n);
    for (ReflectedConstantBuffer& cb : ref.constantBuffers) {
        uint32_t m = 0;
        if (!r.str(cb.name) || !r.u32(cb.slot) || !r.u32(cb.binding) || !r.u32(cb.size) || !r.count(m))
            return false;
        cb.variables.resize(m);
        for (ReflectedVariable& v : cb.variables)
            if (!r.str(v.name) || !r.u32(v.offset) || !r.u32(v.size))
                return false;
    }
    if (!r.count(n))
        return false;
    ref.resources.resize(n);
    for (ReflectedResource& res : ref.resources) {
        uint32_t arrayed = 0;
        // Kinds numbered above RWTexture are refused, so this limit must move if one is added
        // after it.
        if (!r.str(res.name) || !r.small(res.kind, uint32_t(ResourceKind::RWTexture)) || !r.u32(res.slot) ||
            !r.u32(res.binding) || !r.u32(res.stride) || !r.u32(arrayed))
            return false;
        res.arrayed = arrayed != 0;
    }
    if (!r.count(n))
        return false;
    ref.samplers.resize(n);
    for (CombinedSampler& s : ref.samplers) {
        uint32_t slot = 0;
        if (!r.str(s.name) || !r.u32(s.textureSlot) || !r.u32(slot) || !r.u32(s.unit))
            return false;
        s.samplerSlot = int32_t(slot);
    }
    if (!r.count(n))
        return false;
    ref.inputs.resize(n);
    for (ReflectedInput& in : ref.inputs)
        if (!r.str(in.semanticName) || !r.u32(in.semanticIndex) || !r.u32(in.location) || !r.small(in.components, 4) ||
            !r.small(in.componentType, 255))
            return false;
    for (uint32_t& g : ref.threadGroup)
        if (!r.u32(g))
            return false;
    return true;
}

std::string HlslWire::encode(const Request& q) {
    Writer w;
    w.str(q.source);
    w.str(q.entryPoint);
    w.str(q.profile);
    w.str(q.debugName);
    put(w, q.bindings);
    return w.out;
}

// The stage and bindings are written even when ok is false, so the layout does not depend on the
// result.
std::string HlslWire::encode(const Answer& a) {
    Writer w;
    w.u32(a.ok ? 1 : 0);
    w.str(a.errors);
    put(w, a.stage);
    put(w, a.bindings);
    return w.out;
}

// Bytes left over after the last field also fail the message, which catches two sides that
// disagree on the layout.
bool HlslWire::decode(const std::string& bytes, Request& q) {
    Reader r(bytes);
    return r.str(q.source) && r.str(q.entryPoint) && r.str(q.profile) && r.str(q.debugName) && get(r, q.bindings) &&
           r.done();
}

bool HlslWire::decode(const std::string& bytes, Answer& a) {
    Reader r(bytes);
    uint32_t ok = 0;
    if (!r.u32(ok) || ok > 1 || !r.str(a.errors) || !get(r, a.stage) || !get(r, a.bindings) || !r.done())
        return false;
    // Set only after the whole message was read, so a fresh Answer still says false when decoding
    // fails.
    a.ok = ok == 1;
    return true;
}

}  // namespace gpu

/*
 * Turns an emitter block into particle records for the GPU and paces how many appear each frame.
 * parse reads the block into shared entries, finishDefinition converts their windows and
 * orientations, and copy makes a running instance with counters of its own. In a frame update
 * comes first: it advances the age and each entry's cycle clock, which emit then reads through
 * countFor to decide how many records to append. emit does not test whether the emitter is on, so
 * that check is left to the caller. entries and states run in parallel, index for index.
 */
#include "environment/Emitter.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "core/DataBlock.h"
#include "core/KeyTable.h"
#include "environment/ParticleDefinition.h"
#include "environment/ParticleLibrary.h"
#include "render/LightManager.h"
#include "render/PointLight.h"

namespace {
float uniform(std::mt19937& random, float a, float b) {
    return std::uniform_real_distribution<float>(a, b)(random);
}
int uniformInt(std::mt19937& random, int a, int b) {
    return std::uniform_int_distribution<int>(a, b)(random);
}
float overlap(float a0, float a1, float b0, float b1) {
    return std::max(0.0f, std::min(a1, b1) - std::max(a0, b0));
}
// Packs a quaternion component in -1..1 into the upper 16 bits as steps of 1/128 around 32767. For
// 0.5 that is 64 steps, stored as 32831; the bias keeps negative components positive in the
// unsigned half.
uint32_t packHigh(float component) {
    return uint32_t(uint16_t(int32_t(32767.0f + std::trunc(component * 128.0f)))) << 16;
}
// Drops the fraction and keeps the low 16 bits. Going through int64_t keeps the conversion defined
// for negative and large values, which then wrap modulo 65536.
uint32_t low16(float v) {
    return uint32_t(uint16_t(int64_t(std::trunc(v))));
}
// v into (-limit, limit] without a loop, whatever its size.
float reduce(float v, float period) {
    // fmod keeps the sign, so 725 with a period of 360 becomes 5 and -725 becomes -5. A caller
    // that needs a non-negative angle adds the period itself.
    if (std::fabs(v) > period)
        v = std::fmod(v, period);
    return v;
}
}

Emitter::~Emitter() {
    releaseLight();
}

// The callbacks have to be in place before process() runs. The block's own keys are read first and
// its children after, so a value that a child writes to the emitter replaces the one from the
// block.
void Emitter::parse(DataBlock& block, float rateScale) {
    name = block.name;
    block.lineCallback = [this](const std::wstring& line) {
        if (line == L"Endless" || line == L"endless") {
            kind = Endless;
        } else if (line == L"Burst" || line == L"burst") {
            kind = Burst;
            // Short enough that an update following a normal frame finds the age past it and
            // switches the burst off, even if emit has not already done so.
            lifespan = 0.001f;
        }
    };
    block.numberCallback = [this](const std::wstring& key, double value) {
        static const KeyRow<Emitter, float> numbers[] = {
            {L"lifespan", &Emitter::lifespan},
            {L"lightRadius", &Emitter::lightRadius},
        };
        // Keys found in the table are finished here, and what passes on is emitsLight alone.
        // Values other than exactly 0 and 1 leave the flag as it was.
        if (assignByKey(*this, numbers, key, value) || key != L"emitsLight")
            return;
        if (value == 1.0)
            emitsLight = true;
        else if (value == 0.0)
            emitsLight = false;
    };
    block.vec3Callback = [this](const std::wstring& key, float x, float y, float z) {
        static const KeyRow<Emitter, glm::vec3> light[] = {
            {L"lightColor", &Emitter::lightColor},
            {L"lightOffset", &Emitter::lightOffset},
        };
        assignByKey(*this, light, key, glm::vec3(x, y, z));
    };
    block.process();
    for (auto& child : block.children) {
        auto entry = std::make_shared<EmitterEntry>();
        entry->particleName = child->name;
        EmitterEntry* e = entry.get();
        child->lineCallback = [e](const std::wstring& line) {
            if (line == L"respectRotation")
                e->respectRotation = true;
        };
        child->stringCallback = [e](const std::wstring& key, const std::wstring& value) {
            if (key == L"type") {
                static const wchar_t* shapes[] = {L"point",         L"radial", L"spherical",
                                                  L"hemispherical", L"box",    L"ribbon"};
                // The array index is stored as the shape, so the order of the names must match the
                // shape constants that shapeOffset switches on. An unknown name leaves the shape
                // unchanged.
                for (int i = 0; i < 6; ++i)
                    if (value == shapes[i])
                        e->shape = i;
            } else if (key == L"emitFrom") {
                if (value == L"volume")
                    e->emitFrom = EmitterEntry::Volume;
                else if (value == L"shell")
                    e->emitFrom = EmitterEntry::Shell;
            } else if (key == L"emissionDirection") {
                if (value == L"outward" || value == L"inward") {
                    e->emissionDirection = value == L"outward" ? EmitterEntry::Outward : EmitterEntry::Inward;
                    // Inward and outward particles need a speed and no direction, so the vector's
                    // length is folded into x, the component emit reads: (3, 4, 0) becomes 5. The
                    // velocity keys must therefore have been read before this one.
                    e->velocity.x = glm::length(e->velocity);
                    e->velocityVariance.x = glm::length(e->velocityVariance);
                }
            } else if (key == L"radialSpawningType") {
                if (value == L"default")
                    e->radialSpawning = EmitterEntry::Default;
                else if (value == L"orbit")
                    e->radialSpawning = EmitterEntry::Orbit;
            }
        };
        child->numberCallback = [this, e, rateScale](const std::wstring& key, double value) {
            const float v = float(value);
            static const KeyRow<EmitterEntry, float> numbers[] = {
                {L"oscillation", &EmitterEntry::oscillation},
                {L"start", &EmitterEntry::start},
                {L"stop", &EmitterEntry::stop},
                {L"radius", &EmitterEntry::radius},
                {L"orbitSpeed", &EmitterEntry::orbitSpeed},
            };
            if (assignByKey(*e, numbers, key, v))
                return;
            // Lifespan belongs to the whole emitter although it is written inside an entry; with
            // several entries the last one read wins. Rotations arrive in degrees and are kept in
            // radians.
            if (key == L"lifespan")
                lifespan = v;
            else if (key == L"rate")
                e->rate = v * rateScale;
            else if (key == L"rotation")
                e->rotation = v * 0.017453292f;
            else if (key == L"rotationVariance")
                e->rotationVariance = v * 0.017453292f;
        };
        child->vec3Callback = [e](const std::wstring& key, float x, float y, float z) {
            const glm::vec3 v(x, y, z);
            static const KeyRow<EmitterEntry, glm::vec3> vectors[] = {
                {L"velocity", &EmitterEntry::velocity},
                {L"velocityVariance", &EmitterEntry::velocityVariance},
                {L"upVector", &EmitterEntry::upVector},
            };
            // Stored as half extents because shapeOffset multiplies them by a random -1..1 around
            // the centre.
            if (!assignByKey(*e, vectors, key, v) && key == L"boxDimensions")
                e->boxHalfExtents = v * 0.5f;
        };
        child->process();
        entries.push_back(std::move(entry));
        // One state per entry, added together so that the indices keep matching.
        states.emplace_back();
    }
}

// Run this once per parsed definition: the windows are multiplied in place, so a second run would
// scale them again. Copies share the entries and see the converted values.
void Emitter::finishDefinition(const ParticleLibrary& library) {
    for (auto& e : entries) {
        // Tested while start and stop are still fractions of the cycle. Afterwards they become
        // seconds: 0.25 and 0.5 of a 4 second cycle turn into 1 and 2.
        if (e->start == 0.0f && e->stop == 1.0f)
            e->constantRate = true;
        e->start *= e->oscillation;
        e->stop *= e->oscillation;
        e->particle = library.getParticle(e->particleName);
        glm::vec3 u = e->upVector;
        if (u == glm::vec3(0.0f))
            u = {0.0f, 1.0f, 0.0f};
        glm::quat a(1.0f, 0.0f, 0.0f, 0.0f);
        // Straight down is opposite to +y, where the cross product is zero and gives no axis, so a
        // half turn about x is set directly.
        if (u == glm::vec3(0.0f, -1.0f, 0.0f)) {
            a = glm::quat(0.0f, 1.0f, 0.0f, 0.0f);
        } else if (u != glm::vec3(0.0f, 1.0f, 0.0f)) {
            const glm::vec3 axis = glm::cross(glm::vec3(0.0f, 1.0f, 0.0f), u);
            // The angle is taken from u.y alone, which needs an up vector of unit length. A zero
            // axis, as from (0, 2, 0), keeps the identity instead of normalizing a zero vector
            // into NaN.
            if (glm::length(axis) > 0.0f)
                a = glm::angleAxis(std::acos(std::clamp(u.y, -1.0f, 1.0f)), glm::normalize(axis));
        }
        // The half turn about z is applied after the tilt, and shapeOffset uses the inverse of the
        // product. The hemisphere case relies on it to flip its y.
        const glm::quat halfTurnZ(0.0f, 0.0f, 0.0f, 1.0f);
        e->orientation = halfTurnZ * a;
    }
    for (auto& s : states)
        s.previousCycleTime = 0.0f;
}

void Emitter::resolveParticles(const ParticleLibrary& library) {
    for (auto& e : entries)
        e->particle = library.getParticle(e->particleName);
}

// Position, rotations, previousRelative and the light pointer stay at their defaults, so the
// copy's first emit has no earlier place to interpolate from and its light is acquired separately.
// Changing an entry changes it for every emitter that shares it.
std::unique_ptr<Emitter> Emitter::copy() const {
    auto c = std::make_unique<Emitter>();
    c->name = name;
    c->kind = kind;
    c->lifespan = lifespan;
    c->age = age;
    c->scale = scale;
    c->emitting = emitting;
    c->attractorSlot = attractorSlot;
    c->attachmentOffset = attachmentOffset;
    c->entries = entries;
    c->states = std::vector<EmitterEntryState>(entries.size());
    c->emitsLight = emitsLight;
    c->lightRadius = lightRadius;
    c->lightColor = lightColor;
    c->lightOffset = lightOffset;
    c->lights = lights;
    return c;
}

// Splits a frame that crosses the end of a cycle into two spans for countFor. With a 2 second
// cycle at 1.9 and dt 0.3, the first span is 1.9 to 2.0 and the carried one is 0 to 0.2; the next
// call resumes at 0.2.
void Emitter::advanceEntry(const EmitterEntry& entry, EmitterEntryState& s, float dt) const {
    // The carry has to be taken up before previousCycleTime is saved, or the next span would begin
    // at the clipped cycle end. Resetting carriedStart to -1 tells countFor that there is no
    // second span.
    if (s.carriedTime >= 0.0f) {
        s.cycleTime = s.carriedTime;
        s.carriedTime = -1.0f;
        s.carriedStart = -1.0f;
    }
    s.previousCycleTime = s.cycleTime;
    s.cycleTime += dt;
    // An entry without a positive cycle has no cycle to wrap: it emits at
    // its rate (the wrap below would never end on a zero length).
    const float cycle = entry.oscillation;
    if (!(cycle > 0.0f) || entry.constantRate)
        return;
    if (s.cycleTime > cycle) {
        float carried = s.cycleTime - cycle;
        // A dt longer than a whole cycle keeps just the remainder, so the full cycles inside it
        // emit nothing.
        if (carried > cycle)
            carried = std::fmod(carried, cycle);
        s.carriedTime = carried;
        s.carriedStart = 0.0f;
        s.cycleTime = cycle;
    }
}

void Emitter::update(float dt) {
    if (!emitting)
        return;
    // The age is tested before dt is added, so the frame in which it passes the lifespan still
    // advances its entries.
    if (age > lifespan && kind != Endless) {
        emitting = false;
        return;
    }
    age += dt;
    for (size_t i = 0; i < entries.size() && i < states.size(); ++i)
        advanceEntry(*entries[i], states[i], dt);
}

// Changes the state as well as reading it: the fraction left over is kept for the next frame, so
// one call per entry and frame is expected.
int Emitter::countFor(const EmitterEntry& entry, EmitterEntryState& s, float dt) {
    // For a burst the rate is a plain particle count, independent of dt; a negative one gives
    // none.
    if (kind == Burst)
        return std::max(0, int(entry.rate));
    float x;
    if (entry.constantRate || !(entry.oscillation > 0.0f)) {
        // With a rate of 10 and dt 0.25, x is 2.5: two particles now and 0.5 kept. The next frame
        // reaches 3.0 and emits three.
        x = s.accumulator + dt * entry.rate;
    } else {
        // Just the seconds in which the frame's spans lie inside the start to stop window earn
        // particles.
        float t = overlap(entry.start, entry.stop, s.previousCycleTime, s.cycleTime);
        if (s.carriedStart >= 0.0f)
            t += overlap(entry.start, entry.stop, s.carriedStart, s.carriedTime);
        x = s.accumulator + t * entry.rate;
        // A frame that begins outside the window breaks the ribbon, so particles of the next
        // window are not linked to those of the last.
        if (s.previousCycleTime < entry.start || s.previousCycleTime > entry.stop)
            s.ribbonLink = -1;
    }
    // A huge rate must not ask for more than any frame can upload.
    const int count = x >= 1.0f ? int(std::min(x, 1.0e6f)) : 0;
    s.accumulator = count >= 1 ? x - float(count) : x;
    return count;
}

glm::vec3 Emitter::shapeOffset(const EmitterEntry& e, EmitterEntryState& s, float dt, std::mt19937& random) const {
    const glm::quat inverse = glm::inverse(e.orientation);
    // A shell places particles at the full radius. A volume draws the distance evenly, not by area
    // or volume, which makes the particles denser toward the centre.
    const float dist = e.emitFrom == EmitterEntry::Shell ? 1.0f : uniform(random, 0.0f, 1.0f);
    const float r = dist * e.radius;
    switch (e.shape) {
        case EmitterEntry::Radial: {
            float t;
            if (e.radialSpawning == EmitterEntry::Orbit) {
                // Picks a random angle in the arc swept this frame, which fills the gaps between
                // frames: at 90 degrees a second and dt 0.1 the arc is 9 degrees. orbitAngle
                // itself moves on in emit, after the entry's last particle.
                t = s.orbitAngle + uniform(random, 0.0f, 1.0f) * dt * e.orbitSpeed;
                t = std::fmod(t, 360.0f);
                if (t < 0.0f)
                    t += 360.0f;
            } else {
                t = uniform(random, 0.0f, 1.0f) * 360.0f;
            }
            const float rad = glm::radians(t);
            return inverse * glm::vec3(-std::cos(rad), 0.0f, -std::sin(rad)) * e.radius * scale * dist;
        }
        case EmitterEntry::Spherical: {
            // A signed yaw with a half turn of pitch reaches the whole sphere, so the entry's
            // orientation is not needed.
            const float yaw = glm::radians(uniform(random, -1.0f, 1.0f) * 180.0f);
            const float pitch = glm::radians(uniform(random, 0.0f, 1.0f) * 180.0f);
            return {r * std::cos(yaw), r * std::sin(yaw) * std::sin(pitch), r * std::sin(yaw) * std::cos(pitch)};
        }
        case EmitterEntry::Hemispherical: {
            const float yawDegrees = uniform(random, 0.0f, 1.0f) * 360.0f;
            // Pitch covers 0 to 90 degrees and is negated where sin(yaw) is positive, so y comes
            // out zero or below on both halves: yaw 90 with pitch 30 and yaw 270 with pitch 30
            // both give -0.5r. For an up vector of +y, the inverse orientation then turns this to
            // the upper side.
            float pitchDegrees = (uniform(random, -0.5f, 0.5f) + 0.5f) * 90.0f;
            if (yawDegrees < 180.0f)
                pitchDegrees = -pitchDegrees;
            const float yaw = glm::radians(yawDegrees), pitch = glm::radians(pitchDegrees);
            return inverse * glm::vec3(r * std::cos(yaw), r * std::sin(yaw) * std::sin(pitch),
                                       r * std::sin(yaw) * std::cos(pitch));
        }
        case EmitterEntry::Box: {
            const glm::vec3& h = e.boxHalfExtents;
            glm::vec3 b(uniform(random, -1.0f, 1.0f) * h.x, uniform(random, -1.0f, 1.0f) * h.y,
                        uniform(random, -1.0f, 1.0f) * h.z);
            // Moves the point onto a face by pinning one coordinate to its limit. The six faces
            // are equally likely whatever their areas.
            if (e.emitFrom == EmitterEntry::Shell) {
                const int axis = uniformInt(random, 0, 2);
                const float sign = uniformInt(random, 0, 1) == 0 ? -1.0f : 1.0f;
                b[axis] = sign * h[axis];
            }
            return inverse * b;
        }
        // Point and ribbon entries have no extent and appear at the emitter itself.
        default:
            return glm::vec3(0.0f);
    }
}

// first is the ring slot that list's first record will take, and max the number of slots. Records
// already in the list count toward the slot, so several emitters can append to the same one.
void Emitter::emit(std::vector<ParticleRecord>& list, uint32_t first, uint32_t max, float dt, const glm::dvec3& camera,
                   std::mt19937& random) {
    // Without slots the modulo below would divide by zero. Leaving this early also keeps a burst
    // waiting and the accumulators untouched.
    if (max == 0)
        return;
    const glm::quat R = parentRotation ? *parentRotation : rotation;
    // Subtracted in double precision before narrowing, so positions far from the world's origin
    // keep their detail.
    const glm::vec3 rel(position - camera);
    // An exact zero stands for no previous frame; the first call then gets a zero step and does
    // not smear particles from the origin.
    if (previousRelative == glm::vec3(0.0f))
        previousRelative = rel;
    const glm::vec3 d = previousRelative - rel;
    previousRelative = rel;
    const glm::quat inverseR = glm::inverse(R);
    const glm::vec3 turnedOffset = inverseR * attachmentOffset;
    const bool burst = kind == Burst;

    for (size_t i = 0; i < entries.size() && i < states.size(); ++i) {
        const EmitterEntry& e = *entries[i];
        EmitterEntryState& s = states[i];
        const int count = countFor(e, s, dt);
        const ParticleDefinition* kindDef = e.particle;
        for (int j = 0; j < count; ++j) {
            // Wrap before writing: a slot equal to the count is past the ring.
            uint64_t slot64 = uint64_t(list.size()) + first;
            // This must be computed before push_back, while the list's size still equals the
            // record's index. With max 1000, first 998 and 3 records present, the sum 1001 wraps
            // to slot 1.
            const uint32_t slot = uint32_t(slot64 % max);
            // Spreads the particles over the frame's movement. Of four, f is 0, 0.25, 0.5 and
            // 0.75: the first sits at the current place and the others lie back toward the
            // previous one, with f * dt taken off their life to match.
            const float f = float(j) / float(count);
            const glm::vec3 interp = d * f;
            const glm::vec3 sOffset = shapeOffset(e, s, dt, random);
            ParticleRecord p{};
            uint32_t link = slot;
            if (e.shape == EmitterEntry::Ribbon) {
                // A ribbon particle names the slot of the one emitted before it, and the first
                // after a break stores 0. Particles of other shapes link to their own slot.
                link = s.ribbonLink < 0 ? 0u : uint32_t(s.ribbonLink);
                s.ribbonLink = slot;
            }
            const glm::vec3 pos = sOffset + turnedOffset + rel + interp;
            const glm::vec3 origin = sOffset + attachmentOffset + rel + interp;
            glm::vec3 v;
            if (e.emissionDirection == EmitterEntry::Random) {
                v = glm::vec3(uniform(random, -1.0f, 1.0f), uniform(random, -1.0f, 1.0f),
                              uniform(random, -1.0f, 1.0f)) *
                        e.velocityVariance +
                    e.velocity;
                // The velocity is turned for entries that respect rotation, and then just while no
                // attractor slot is set, slot 0 meaning none.
                if (attractorSlot == 0 && e.respectRotation)
                    v = inverseR * v;
            } else {
                const float speed = uniform(random, -1.0f, 1.0f) * e.velocityVariance.x + e.velocity.x;
                // The offset is not normalized, so speed multiplies the distance from the centre:
                // 2 units out at speed 5 starts at 10.
                v = (e.emissionDirection == EmitterEntry::Outward ? origin - rel : rel - origin) * speed;
            }
            // An unresolved particle kind leaves zeros here, so life comes out at zero or below,
            // and the record carries kind index 0.
            const float maxAge = kindDef ? kindDef->maxAge : 0.0f;
            const float ageVariance = kindDef ? kindDef->ageVariance : 0.0f;
            const float life = uniform(random, 0.0f, 1.0f) * ageVariance + maxAge - f * dt;
            float spin = reduce(uniform(random, -1.0f, 1.0f) * e.rotationVariance + e.rotation, 360.0f);
            float degrees = reduce(spin * 57.295776f, 360.0f);
            if (degrees < 0.0f)
                degrees += 360.0f;
            glm::quat q = R;
            // The quarter turn about x is applied after R. Normalizing again keeps the components
            // within the range packHigh expects.
            if (e.shape != EmitterEntry::Ribbon)
                q = glm::normalize(glm::quat(0.70710677f, 0.70710677f, 0.0f, 0.0f) * R);
            for (int k = 0; k < 3; ++k) {
                p.position[k] = pos[k];
                p.origin[k] = origin[k];
                p.velocity[k] = v[k];
            }
            p.life = life;
            const uint32_t index = kindDef ? kindDef->libraryIndex : 0u;
            const float scaleVariance = kindDef ? kindDef->scalingVariance : 0.0f;
            // Three words each hold a value in the low half and a quaternion component in the high
            // half. Spin is in 1/128 degree: 90 degrees is 11520, and even 360 gives 46080, which
            // fits 16 bits.
            p.kindAndRotationX = (index & 0xFFFFu) | packHigh(q.x);
            p.spinAndRotationY = low16(128.0f * degrees) | packHigh(q.y);
            p.scaleAndRotationZ = low16(128.0f * uniform(random, 0.0f, 1.0f) * scaleVariance) | packHigh(q.z);
            // Limits the slot to the low 29 bits, so it cannot spill into the top three.
            p.flags = attractorSlot & 0x1FFFFFFFu;
            if (e.respectRotation)
                p.flags |= ParticleFlags::kRespectRotation;
            // w is not stored; the unit length gives its size, and this flag supplies the sign.
            if (q.w < 0.0f)
                p.flags |= ParticleFlags::kNegativeW;
            if (e.shape == EmitterEntry::Ribbon)
                p.flags |= ParticleFlags::kRibbon;
            p.link = link;
            list.push_back(p);
        }
        // Advances once a frame even if no particle was due, so the orbit keeps its pace at low
        // rates.
        if (e.shape == EmitterEntry::Radial && e.radialSpawning == EmitterEntry::Orbit)
            s.orbitAngle += dt * e.orbitSpeed;
    }
    if (burst)
        emitting = false;
}

void Emitter::setPosition(const glm::dvec3& p) {
    position = p;
    if (light)
        light->position = position + glm::dvec3(lightOffset);
}

// Clearing the pointer makes a repeated call do nothing, which the destructor relies on after a
// switch-off.
void Emitter::releaseLight() {
    if (light && lights)
        lights->removePointLight(light);
    light = nullptr;
}

// Switching on also restarts an emitter that is already running: the age returns to zero, giving a
// timed one its full lifespan and arming a burst again. Unfinished fractions and ribbon links are
// dropped either way.
void Emitter::setEmitting(bool on) {
    emitting = on;
    age = 0.0f;
    for (auto& s : states) {
        s.ribbonLink = -1;
        s.accumulator = 0.0f;
        s.cycleTime = 0.0f;
    }
    if (!on) {
        releaseLight();
        return;
    }
    // The light manager must be set before this, or no light is taken. Radius and colour use the
    // scale of this moment; a later setScale does not reach the light, while setPosition does move
    // it.
    if (emitsLight && !light && lights) {
        light = lights->addPointLight();
        light->radius = scale * lightRadius;
        light->color = scale * lightColor;
        light->position = position + glm::dvec3(lightOffset);
    }
}

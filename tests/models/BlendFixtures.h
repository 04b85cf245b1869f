#pragma once
#include "core/DataFile.h"
#include "core/EngineGlobals.h"
#include "core/Timer.h"
#include "models/Animation.h"
#include "models/AnimationSource.h"
#include "models/SkeletonData.h"
#include <map>
#include <memory>
#include <string>

// An engine clock the test moves by hand, published for the blend nodes.
struct TestClock {
    TestClock() : timer([this] { return ticks; }, 1000000) {
        timer.start();
        EngineGlobals::getInstance()->timer = &timer;
    }
    ~TestClock() { EngineGlobals::getInstance()->timer = nullptr; }
    // Moves the clock to t seconds and makes the step the frame time.
    void at(double seconds) {
        ticks = int64_t(seconds * 1000000.0 + 0.5);
        timer.tick();
    }
    float now() const { return float(timer.getTime()); }
    int64_t ticks = 0;
    Timer timer;
};

// Three bones (root, spine under root, arm under spine) and clips by name.
struct FakeMesh : AnimationSource {
    FakeMesh() {
        skeleton.addBone("root", 0);
        skeleton.addBone("spine", 0);
        skeleton.addBone("arm", 1);
    }
    const SkeletonData* getSkeleton() const override { return &skeleton; }
    Animation* getAnimation(const std::wstring& name) const override {
        auto it = clips.find(name);
        return it == clips.end() ? nullptr : it->second.get();
    }
    // A clip moving every bone along x from 0 to `x` over `length` seconds.
    Animation& addClip(const std::wstring& name, float length, float x) {
        auto clip = std::make_unique<Animation>();
        clip->setName(name);
        clip->setChannelCount(3);
        for (size_t b = 0; b < 3; ++b) {
            AnimationChannel& c = clip->ensureChannel(b);
            for (int k = 0; k < 2; ++k) {
                AnimationKeyframe key;
                key.translation = {k * x, 0, 0};
                key.time = k * length;
                c.keys.push_back(key);
            }
        }
        clip->setReferenceChannel(0);
        clip->setKeyCount(2);
        clip->setDuration(length);
        Animation& ref = *clip;
        clips[name] = std::move(clip);
        return ref;
    }
    SkeletonData skeleton;
    std::map<std::wstring, std::unique_ptr<Animation>> clips;
};

// Parses a data-file text; its top-level block.
inline DataBlock& parseBlock(DataFile& file, const std::string& text) {
    file.loadFromString(text);
    return *file.root;
}

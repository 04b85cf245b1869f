#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <vector>
#include <thread>

#include "environment/BillboardPackage.h"
#include "environment/BillboardSystem.h"
#include "environment/FoliageRenderer.h"
#include "environment/ParticleSystem.h"
#include "render/D3DGlobals.h"
#include "render/DirectionalLight.h"
#include "render/IWorldRenderable.h"
#include "render/LightManager.h"
#include "render/ShadowRenderer.h"
#include "support_gpu/FrameGpuTest.h"

namespace {

// A renderer frame with the renderer started.
class WorldFrameTest : public FrameGpuTest {
protected:
    void SetUp() override {
        FrameGpuTest::SetUp();
        if (HasFatalFailure())
            return;
        startRenderer();
    }
};

class ParticleGpuTest : public WorldFrameTest {
protected:
    void SetUp() override {
        WorldFrameTest::SetUp();
        if (HasFatalFailure())
            return;
        std::filesystem::create_directories(folder / "p" / "A");
        std::filesystem::create_directories(folder / "e" / "A");
        std::ofstream(folder / "p" / "A" / "p.txt")
            << "Particles\n{\n\tGlow\n\t{\n\t\tmaxAge = 30\n\t\tscaling = <3, 3, 3>\n\t\tblendType = \"default\"\n"
               "\t\tmultiplyColor = <4, 4, 4>\n\t\ttextureName = \"FX/Textures/NULLPART.tga\"\n\t}\n}\n";
        std::ofstream(folder / "e" / "A" / "e.txt")
            << "Emitters\n{\n\tPop\n\t{\n\t\tBurst\n\t\tGlow\n\t\t{\n\t\t\trate = 3\n\t\t}\n\t}\n}\n";
        particles = std::make_unique<ParticleSystem>(renderer.get());
        particles->initialize((folder / "p").wstring(), (folder / "e").wstring());
        ASSERT_TRUE(errors.empty()) << errors.front();
    }
    void TearDown() override {
        particles.reset();
        WorldFrameTest::TearDown();
    }
    std::unique_ptr<ParticleSystem> particles;
};

// The copy pass lands the uploaded records in the ring byte for byte, from
// the first index on, wrapping at the ring's end.
TEST_F(ParticleGpuTest, RecordsRoundTripThroughTheCopyPass) {
    particles->queueEmitter({0, 0, -10}, L"Pop");
    particles->update(0.0f, {0, 0, 0});
    ASSERT_EQ(particles->getLastEmitted(), 3u);
    std::vector<ParticleRecord> ring(3);
    ASSERT_TRUE(
        context()->readBuffer(particles->getParticleBuffer().getBuffer(), 0, 3 * sizeof(ParticleRecord), ring.data()));
    EXPECT_EQ(std::memcmp(ring.data(), particles->getUploadedRecords().data(), 3 * sizeof(ParticleRecord)), 0);
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(ParticleGpuTest, AParticleLightsItsPartOfThePicture) {
    // Lit as the scene is: under a full ambient light its own colour shows.
    renderer->getLightManager().ambientIntensity = 1.0f;
    renderer->addSecondaryRenderable(particles.get());
    particles->queueEmitter({0, 0, -10}, L"Pop");  // straight ahead
    particles->update(0.0f, {0, 0, 0});
    renderer->Render(&camera);
    const glm::vec3 centre = lit(160, 90), corner = lit(5, 5);
    EXPECT_GT(centre.r + centre.g + centre.b, corner.r + corner.g + corner.b + 1.0f) << centre.r << " vs " << corner.r;
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// The draw shades only the live particles: the gather keeps the sorted
// list's entries with life left, in the list's order, and nothing else.
TEST_F(ParticleGpuTest, TheDrawShadesOnlyTheLiveParticlesInSortedOrder) {
    renderer->addSecondaryRenderable(particles.get());
    particles->queueEmitter({0, 0, -10}, L"Pop");
    particles->queueEmitter({2, 0, -14}, L"Pop");
    particles->update(0.0f, {0, 0, 0});
    particles->update(0.1f, {0, 0, 0});
    renderer->Render(&camera);
    const uint32_t count = particles->getLimits().count;
    std::vector<ParticleRecord> ring(count);
    std::vector<uint32_t> sorted(count), live;
    ASSERT_TRUE(context()->readBuffer(particles->getParticleBuffer().getBuffer(), 0,
                                      uint32_t(count * sizeof(ParticleRecord)), ring.data()));
    ASSERT_TRUE(context()->readBuffer(particles->getIndexBuffer().getBuffer(), 0, uint32_t(count * sizeof(uint32_t)),
                                      sorted.data()));
    ASSERT_TRUE(particles->readLiveList(live));
    std::vector<uint32_t> expected;
    for (uint32_t slot : sorted)
        if (slot < count && !(ring[slot].life <= 0.0f))
            expected.push_back(slot);
    EXPECT_EQ(expected.size(), 6u);
    EXPECT_EQ(live, expected);
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// The sort out of the device: a full ring with some of it live, at
// distances with many equal ones, comes out as every slot once, the live
// ones farthest first and the free ones (key -1) after them; again once the
// camera's move has shifted every particle. Half the ring live takes the
// steps across blocks, a few hundred sort inside the first block alone.
TEST_F(ParticleGpuTest, TheSortListsEverySlotFarthestLiveFirst) {
    const uint32_t count = particles->getLimits().count;
    ASSERT_GT(count / 2, particles->sortBlock()) << "the steps across blocks go untested";
    auto key = [](const ParticleRecord& r) {
        return r.life > 0.0f ? r.position[0] * r.position[0] + r.position[1] * r.position[1] +
                                   r.position[2] * r.position[2]
                             : -1.0f;
    };
    std::mt19937 random(7u);
    for (const uint32_t liveWanted : {count / 2, 300u}) {
        std::vector<ParticleRecord> ring(count, ParticleRecord{});
        for (ParticleRecord& r : ring) {
            // Eighths square exactly in a float: equal keys stay equal.
            for (float& c : r.position)
                c = float(int(random() % 161) - 80) / 8.0f;
            r.life = random() % count < liveWanted ? 5.0f : 0.0f;
        }
        context()->updateSubresource(particles->getParticleBuffer().getBuffer(), 0, nullptr, ring.data(), 0, 0);
        for (const glm::dvec3 camera : {glm::dvec3(0.0), glm::dvec3(1.5, 0.0, -2.0)}) {
            particles->queueEmitter({0, 0, -10}, L"Pop");  // keeps the passes running
            particles->update(0.0f, camera);
            std::vector<uint32_t> sorted(count);
            ASSERT_TRUE(context()->readBuffer(particles->getParticleBuffer().getBuffer(), 0,
                                              uint32_t(count * sizeof(ParticleRecord)), ring.data()));
            ASSERT_TRUE(context()->readBuffer(particles->getIndexBuffer().getBuffer(), 0,
                                              uint32_t(count * sizeof(uint32_t)), sorted.data()));
            std::vector<uint32_t> slots = sorted;
            std::sort(slots.begin(), slots.end());
            for (uint32_t i = 0; i < count; ++i)
                ASSERT_EQ(slots[i], i) << "not every slot once";
            // The emitted ones are off the grid: their keys may differ from
            // the device's in the last bit.
            size_t outOfOrder = 0, live = 0;
            for (uint32_t i = 0; i < count; ++i) {
                const float k = key(ring[sorted[i]]);
                live += k >= 0.0f;
                if (i > 0 && k > key(ring[sorted[i - 1]]) * (1.0f + 1e-6f) + 1e-6f)
                    ++outOfOrder;
            }
            EXPECT_EQ(outOfOrder, 0u) << liveWanted << " live, camera at " << camera.x << ", " << camera.z;
            EXPECT_NEAR(double(live), double(liveWanted), liveWanted * 0.2 + 10.0);
        }
    }
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// While on, a shadow caster over everything: the cascades hold the nearest
// depth.
struct EverythingInShadow : IWorldRenderable {
    ShadowRenderer& shadows;
    bool on = false;
    explicit EverythingInShadow(ShadowRenderer& s) : shadows(s) {}
    void draw(const glm::mat4&, const glm::mat4&) override {}
    void drawShadow(const glm::mat4&) override {
        if (on)
            D3DGlobals::getInstance()->context->clearDepthStencilView(shadows.getDSV(), gpu::eClearDepth, 0.0f, 0);
    }
};

// A blended particle takes the light of the scene: a sun brightens it, the
// sun's shadow takes that back, and an unlit one keeps the ambient light.
TEST_F(ParticleGpuTest, TheSunLightsAParticleAndItsShadowDarkensIt) {
    ASSERT_TRUE(renderer->getShadowRenderer().enabled);
    renderer->addSecondaryRenderable(particles.get());
    LightManager& lights = renderer->getLightManager();
    lights.ambientIntensity = 0.2f;
    DirectionalLight* sun = lights.addDirectionalLight();
    sun->direction = glm::normalize(glm::vec3(0.3f, -1.0f, 0.6f));
    EverythingInShadow caster(renderer->getShadowRenderer());
    renderer->addRenderable(&caster);
    struct Case {
        const char* name;
        float sun;
        bool shadowed;
    };
    std::map<std::string, glm::vec3> seen;
    for (const Case& c : {Case{"unlit", 0.0f, false}, Case{"lit", 2.0f, false}, Case{"shadowed", 2.0f, true}}) {
        sun->intensity = c.sun;
        renderer->getShadowRenderer().shadowIntensity = c.shadowed ? 1.0f : 0.0f;
        caster.on = c.shadowed;
        particles->queueEmitter({0, 0, -10}, L"Pop");
        particles->update(0.0f, {0, 0, 0});
        renderer->Render(&camera);
        seen[c.name] = lit(160, 90);
    }
    EXPECT_GT(seen["lit"].g, seen["unlit"].g * 2.0f) << seen["lit"].g << " vs " << seen["unlit"].g;
    EXPECT_LT(seen["shadowed"].g, seen["lit"].g * 0.6f) << seen["shadowed"].g << " vs " << seen["lit"].g;
    EXPECT_NEAR(seen["shadowed"].g, seen["unlit"].g, seen["unlit"].g * 0.25f);
    EXPECT_TRUE(errors.empty()) << errors.front();
    renderer->clearRenderables();
}

// The package is built on another thread (as the terrain's workers do) and
// only drawn, and so uploaded, on this one.
class FoliageGpuTest : public WorldFrameTest {};

struct PackageDraw : IWorldRenderable {
    FoliageRenderer& foliage;
    BillboardPackage& package;
    const BaseCamera& camera;
    PackageDraw(FoliageRenderer& f, BillboardPackage& p, const BaseCamera& c) : foliage(f), package(p), camera(c) {}
    void draw(const glm::mat4&, const glm::mat4&) override {
        if (foliage.begin()) {
            foliage.drawPackage(package, camera.position, camera.pitch);
            foliage.end();
        }
    }
};

// Several cells' packages in one pass, as the terrain draws them.
struct CellsDraw : IWorldRenderable {
    FoliageRenderer& foliage;
    std::vector<BillboardPackage*> packages;
    const BaseCamera& camera;
    CellsDraw(FoliageRenderer& f, std::vector<BillboardPackage*> p, const BaseCamera& c)
        : foliage(f), packages(std::move(p)), camera(c) {}
    void draw(const glm::mat4&, const glm::mat4&) override {
        if (!foliage.begin())
            return;
        for (BillboardPackage* p : packages)
            foliage.drawPackage(*p, camera.position, camera.pitch);
        foliage.end();
    }
};

TEST_F(FoliageGpuTest, PackageBuiltOnAWorkerDrawsOnTheMainThread) {
    BillboardSystem kinds;
    kinds.load();
    ASSERT_NE(kinds.getBillboard(L"Bush"), nullptr);
    BillboardPackage package(&kinds);
    std::thread worker([&] {
        const int32_t voxel[3] = {0, 0, 0};
        package.add(L"Bush", {0.0, -1.5, -4.0}, 0.0f, 0.0f, 3.0f, voxel);
        package.rebuild(0, 0, 0, 0.0f, false);
    });
    worker.join();
    EXPECT_EQ(package.getVertexBuffer().getBuffer(), nullptr);  // nothing on the GPU yet
    EXPECT_EQ(package.getRecords().getSRV(), nullptr);

    FoliageRenderer foliage(nullptr, *renderer);
    PackageDraw draw(foliage, package, camera);
    renderer->addRenderable(&draw);
    renderer->getLightManager().ambientIntensity = 1.0f;
    renderer->Render(&camera);
    EXPECT_TRUE(package.getVertexBuffer().getBuffer() || package.getRecords().getSRV());
    // The bush's leaves fill the lower middle; the corners keep the clear sky.
    const glm::vec3 leaves = lit(160, 120), sky = lit(5, 5);
    EXPECT_GT(leaves.g, leaves.b) << leaves.r << " " << leaves.g << " " << leaves.b;
    EXPECT_GT(sky.b, sky.g);
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// A field of every kind at many turns, sizes and distances looks the same
// drawn instanced or as one indexed draw of records, and with each quad cut
// to where its sheet cell passes the alpha test or whole: only pixels whose
// interpolated texture coordinate rounds the other way at an edge differ.
TEST_F(FoliageGpuTest, PulledAndCutQuadsDrawThePictureOfWholeInstancedOnes) {
    BillboardSystem cut, whole;
    cut.load();
    whole.load();
    ASSERT_FALSE(cut.getKinds().empty());
    for (const auto& k : cut.getKinds())
        EXPECT_GE(k->cutLevel, 0) << "the sheet gave no cut";
    for (const auto& k : whole.getKinds())
        k->cutLevel = -1;
    const wchar_t* names[] = {L"Grass Tuft", L"Tall Grass", L"Wildflowers", L"Yellow Flowers", L"Fern", L"Bush"};
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    BillboardPackage cutPackage(&cut), wholePackage(&whole);
    for (int i = 0; i < 400; ++i) {
        const float depth = 1.5f + 30.0f * unit(random) * unit(random);
        const glm::dvec3 at(depth * (unit(random) - 0.5f) * 1.6f, -1.6 + 0.6 * unit(random), -depth);
        const float turn = 6.2831853f * unit(random), scale = 0.4f + 2.0f * unit(random);
        const int32_t voxel[3] = {i, 0, 0};
        ASSERT_TRUE(cutPackage.add(names[i % 6], at, 0.0f, turn, scale, voxel));
        ASSERT_TRUE(wholePackage.add(names[i % 6], at, 0.0f, turn, scale, voxel));
    }
    cutPackage.rebuild(0, 0, 0, 0.0f, false);
    wholePackage.rebuild(0, 0, 0, 0.0f, false);
    // Cut quads lie inside their whole ones.
    for (const BillboardVertex& v : cutPackage.getVertices())
        EXPECT_TRUE(v.cut[0] >= 0.0f && v.cut[1] >= 0.0f && v.cut[2] <= 1.0f && v.cut[3] <= 1.0f &&
                    v.cut[0] < v.cut[2] && v.cut[1] < v.cut[3] && v.cutReach > 0.0f);

    FoliageRenderer foliage(nullptr, *renderer);
    renderer->getLightManager().ambientIntensity = 1.0f;
    auto picture = [&](BillboardPackage& package, bool pulled) {
        EXPECT_TRUE(foliage.setPulled(pulled));
        PackageDraw draw(foliage, package, camera);
        renderer->addRenderable(&draw);
        renderer->Render(&camera);
        renderer->clearRenderables();
        return litPicture();
    };
    const std::vector<uint8_t> empty = [&] {
        renderer->Render(&camera);
        return litPicture();
    }();
    const std::vector<uint8_t> reference = picture(wholePackage, false);
    const size_t pixels = size_t(kFrameWidth) * kFrameHeight;
    auto differing = [](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
        return differingPixels(a, b, 1e-3f);
    };
    const size_t covered = differing(reference, empty);
    EXPECT_GT(covered, pixels / 5) << "the field covers too little to compare";
    const struct {
        const char* name;
        BillboardPackage& package;
        bool pulled;
    } ways[] = {{"whole, pulled", wholePackage, true},
                {"cut, instanced", cutPackage, false},
                {"cut, pulled", cutPackage, true}};
    for (const auto& way : ways) {
        const size_t changed = differing(picture(way.package, way.pulled), reference);
        EXPECT_LE(changed, covered / 1000) << way.name << ": " << changed << " of " << covered << " pixels";
    }
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// Cells planted as the world's grass land is (mostly tufts, some wildflowers,
// now and then another kind, each cell's kinds in its own order, the far
// cells thinned, one cell edited and rebuilt in place) show the kinds of the
// real sheet's cells the same way drawn instanced or pulled, cut or whole:
// the wildflowers' red and no flower of a cell no kind names.
TEST_F(FoliageGpuTest, CellsOfTheWorldsPlantsDrawTheSamePictureEveryWay) {
    BillboardSystem cut, whole;
    cut.load();
    whole.load();
    for (const auto& k : whole.getKinds())
        k->cutLevel = -1;
    const wchar_t* rare[] = {L"Tall Grass", L"Yellow Flowers", L"Fern", L"Bush"};
    std::vector<std::unique_ptr<BillboardPackage>> cutCells, wholeCells;
    const int cells[4][3] = {{-1, -1, -1}, {0, -1, -1}, {-1, -1, -2}, {0, -1, -2}};
    for (const auto& c : cells) {
        cutCells.push_back(std::make_unique<BillboardPackage>(&cut));
        wholeCells.push_back(std::make_unique<BillboardPackage>(&whole));
        std::mt19937 random(uint32_t(c[0] * 7 + c[2] * 13 + 100));
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (int z = 0; z < 32; ++z)
            for (int x = 0; x < 32; ++x) {
                const glm::dvec3 at(32.0 * c[0] + x + unit(random), -1.6, 32.0 * c[2] + z + unit(random));
                if (std::abs(at.x) > 0.8 * -at.z + 2.0 || at.z > -1.5)
                    continue;
                const float pick = unit(random), turn = 6.2831853f * unit(random), scale = 0.6f + 0.7f * unit(random);
                const wchar_t* name = pick < 0.5f    ? L"Grass Tuft"
                                      : pick < 0.6f  ? L"Wildflowers"
                                      : pick < 0.62f ? rare[(x + z) % 4]
                                                     : nullptr;
                const int32_t voxel[3] = {x, 0, z};
                if (name) {
                    ASSERT_TRUE(cutCells.back()->add(name, at, 0.0f, turn, scale, voxel));
                    ASSERT_TRUE(wholeCells.back()->add(name, at, 0.0f, turn, scale, voxel));
                }
            }
        cutCells.back()->rebuild(c[0], c[1], c[2], 0.0f, false);
        wholeCells.back()->rebuild(c[0], c[1], c[2], 0.0f, false);
    }
    FoliageRenderer foliage(nullptr, *renderer);
    renderer->getLightManager().ambientIntensity = 1.0f;
    auto picture = [&](std::vector<std::unique_ptr<BillboardPackage>>& cellsOfAWay, bool pulled) {
        EXPECT_TRUE(foliage.setPulled(pulled));
        std::vector<BillboardPackage*> drawn;
        for (auto& p : cellsOfAWay)
            drawn.push_back(p.get());
        CellsDraw draw(foliage, drawn, camera);
        renderer->addRenderable(&draw);
        renderer->Render(&camera);
        renderer->clearRenderables();
        return litPicture();
    };
    // Drawn once before the edit, so that the edit replaces uploaded buffers.
    picture(cutCells, true);
    picture(wholeCells, false);
    for (auto* way : {&cutCells, &wholeCells}) {
        BillboardPackage& near = *(*way)[1];
        near.removeNear(6.0, 30.4, 6.0, 3.0f);  // origin-relative after the first rebuild
        const int32_t voxel[3] = {0, 0, 0};
        for (int i = 0; i < 12; ++i)
            near.add(L"Wildflowers", {5.0 + 0.2 * i, 30.4, 5.0}, 0.0f, 0.5f * i, 1.0f, voxel);
        near.rebuild(0, -1, -1, 0.0f, true);
    }
    const std::vector<uint8_t> empty = [&] {
        renderer->Render(&camera);
        return litPicture();
    }();
    const size_t pixels = size_t(kFrameWidth) * kFrameHeight;
    auto differing = [](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
        return differingPixels(a, b, 1e-3f);
    };
    const std::vector<uint8_t> reference = picture(wholeCells, false);
    const size_t covered = differing(reference, empty);
    EXPECT_GT(covered, pixels / 6) << "the cells cover too little to compare";
    // Pulled quads are the instanced ones; a cut quad's edge rounds the other
    // way now and then, more often where many far quads share a pixel.
    const struct {
        const char* name;
        std::vector<std::unique_ptr<BillboardPackage>>& cells;
        bool pulled;
        size_t changes;
    } ways[] = {{"whole, instanced", wholeCells, false, 0},
                {"whole, pulled", wholeCells, true, covered / 1000},
                {"cut, instanced", cutCells, false, covered / 300},
                {"cut, pulled", cutCells, true, covered / 300}};
    for (const auto& way : ways) {
        const std::vector<uint8_t> seen = picture(way.cells, way.pulled);
        size_t red = 0, foreign = 0;
        for (size_t p = 0; p < pixels; ++p) {
            const glm::vec3 c = litPixel(seen, p);
            if (glm::length(c - litPixel(empty, p)) <= 1e-3f)
                continue;
            red += c.r > 2.0f * c.g && c.r > 2.0f * c.b;
            // The purple and the white flowers' petals: no kind shows them.
            foreign += (c.b > 1.3f * c.g && c.r > 1.3f * c.g) || (c.b > 0.6f && c.g > 0.6f && c.r > 0.6f);
        }
        EXPECT_GT(red, covered / 400) << way.name << ": the wildflowers' red";
        EXPECT_LE(foreign, covered / 2000) << way.name << ": flowers of no kind's cell";
        if (&way != &ways[0]) {
            const size_t changed = differing(seen, reference);
            EXPECT_LE(changed, way.changes) << way.name << ": " << changed << " of " << covered << " pixels";
        }
    }
    EXPECT_TRUE(errors.empty()) << errors.front();
}

}

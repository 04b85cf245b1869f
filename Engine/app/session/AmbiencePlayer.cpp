/*
 * Chooses which looping ambience tracks should sound at the camera and how loud. One update()
 * gathers the surroundings from the terrain and hands them to the other, which works out the cave
 * layer first and the two biome layers after it. The names array remembers what each layer last
 * asked for, so a check stops just the tracks that are no longer wanted.
 */
#include "app/session/AmbiencePlayer.h"

#include <algorithm>
#include <cmath>

#include "app/session/IAmbienceTracks.h"
#include "world/generation/Biome.h"
#include "world/terrain/Cell.h"
#include "world/terrain/Terrain.h"

// Takes the position within a 32-unit cell, row by z and column by x. floor keeps negative
// positions right: x = -1 gives -0.03125 + 1 = 0.96875, so column 31.
int AmbiencePlayer::columnIndexAt(double x, double z) {
    const int localX = int((x / 32.0 - std::floor(x / 32.0)) * 32.0);
    const int localZ = int((z / 32.0 - std::floor(z / 32.0)) * 32.0);
    return localZ * Cell::kGrid + localX;
}

// Called at each check: a track already playing is not restarted and just gets its new volume.
void AmbiencePlayer::start(const std::wstring& name, float volume) {
    if (!tracks.isTrackPlaying(name))
        tracks.playTrackLooping(name);
    tracks.setTrackVolume(name, volume);
}

void AmbiencePlayer::stopIfPlaying(const std::wstring& name) {
    if (!name.empty() && tracks.isTrackPlaying(name))
        tracks.stopTrack(name);
}

void AmbiencePlayer::update(const Terrain& terrain, const glm::dvec3& camera, double timeOfDay, double now) {
    Surroundings around;
    around.now = now;
    around.camera = camera;
    around.timeOfDay = timeOfDay;
    const Cell* cell = terrain.getPlayerCellPtr();
    const int column = columnIndexAt(camera.x, camera.z);
    // If this is false, the height and biomes keep their defaults and the other update() returns
    // without using them.
    around.hasPlayerCell = cell && column >= 0 && size_t(column) < cell->columnHeight.size();
    if (around.hasPlayerCell) {
        around.surfaceHeight = cell->columnHeight[size_t(column)];
        around.biomes = terrain.getGenerator().getBiomes(24.0 * camera.x, 24.0 * camera.z);
    }
    update(around);
}

void AmbiencePlayer::update(const Surroundings& around) {
    if (!tracks.tracksRunning() || around.now < nextCheck || !around.hasPlayerCell)
        return;

    std::wstring cave;
    double caveWeight = 0.0;
    bool inside = false;
    if (around.camera.y < around.surfaceHeight) {
        // A camera 5 below the surface gets 5 / 20 = 0.25, and the biomes are later scaled by
        // 0.75.
        caveWeight = std::clamp(around.surfaceHeight - around.camera.y, 0.0, kCaveDepth) / kCaveDepth;
        cave = around.timeOfDay != 0.0 ? L"CaveAmbientNight" : L"CaveAmbientDay";
        // The exact comparison works because the clamp yields kCaveDepth itself from that depth
        // on, and the division then gives exactly 1.
        inside = caveWeight == 1.0;
        if (caveWeight == 0.0)
            cave.clear();
    }
    if (cave != names[eCave])
        stopIfPlaying(names[eCave]);
    names[eCave] = cave;
    if (!cave.empty())
        start(cave, float(caveWeight));

    if (inside) {
        // Deep underground the biomes fall silent; the check repeats next
        // frame so they return as soon as the camera climbs.
        stopIfPlaying(names[eFirstBiome]);
        stopIfPlaying(names[eSecondBiome]);
        return;
    }

    const BiomeWeights& b = around.biomes;
    // On equal weights the first biome stays dominant.
    const bool secondDominates = b.second && b.secondWeight > b.firstWeight;
    const Biome* dominant = secondDominates ? b.second : b.first;
    const Biome* other = secondDominates ? b.first : b.second;
    const double otherWeight = secondDominates ? b.firstWeight : b.secondWeight;
    const bool day = around.timeOfDay > kDayAfter;
    auto trackOf = [day](const Biome* biome) {
        return biome ? (day ? biome->dayAmbiance : biome->nightAmbiance) : std::wstring();
    };
    std::wstring first = trackOf(dominant);
    std::wstring second = trackOf(other);
    // Two biomes sharing one track use a single layer; otherwise the second volume would overwrite
    // the first.
    if (first == second)
        second.clear();
    // Weights of 0.7 and 0.3 give volumes of 1.0 and 0.6; at an even 0.5 each, both play at full
    // volume.
    const float volumes[2] = {1.0f, float(2.0 * otherWeight)};

    // Each old name is compared with both new ones, so a track that merely changes layers when
    // dominance flips plays on without a break.
    for (Layer layer : {eFirstBiome, eSecondBiome})
        if (names[layer] != first && names[layer] != second)
            stopIfPlaying(names[layer]);
    names[eFirstBiome] = first;
    names[eSecondBiome] = second;
    for (Layer layer : {eFirstBiome, eSecondBiome})
        if (!names[layer].empty())
            start(names[layer], volumes[layer] * float(1.0 - caveWeight));
    nextCheck = around.now + kCheckInterval;
}

void AmbiencePlayer::stop() {
    for (std::wstring& name : names) {
        if (!name.empty())
            tracks.stopTrack(name);
        name.clear();
    }
    nextCheck = 0.0;
}

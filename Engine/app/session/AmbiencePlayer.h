#pragma once
#include <glm/vec3.hpp>
#include <string>

#include "world/generation/TerrainGenerator.h"

class IAmbienceTracks;
class Terrain;

// The ambient sound layers around the camera: the dominant biome's track,
// the other biome's track of a blend band, and a cave track that swells with
// the depth below the surface and, once deep enough, silences the biomes.
// Checked at most every 0.1 s. Main thread only.
class AmbiencePlayer {
public:
    static constexpr double kCheckInterval = 0.1;
    // Depth below the surface at which the camera counts as inside a cave.
    static constexpr double kCaveDepth = 20.0;
    // Above this time of day the biomes play their day tracks.
    static constexpr double kDayAfter = 160.0;

    enum Layer { eFirstBiome, eSecondBiome, eCave, eLayerCount };

    // What one check hears from.
    struct Surroundings {
        double now = 0.0;
        // The terrain has the cell the camera is in (else nothing is checked).
        bool hasPlayerCell = false;
        // The surface height of the camera's column in that cell.
        double surfaceHeight = 0.0;
        glm::dvec3 camera{0.0};
        double timeOfDay = 0.0;
        BiomeWeights biomes;
    };

    explicit AmbiencePlayer(IAmbienceTracks& tracks) : tracks(tracks) {}

    void update(const Surroundings& around);
    // Reads the camera's surroundings from the terrain: its player cell's
    // surface height under the camera and the biomes there.
    void update(const Terrain& terrain, const glm::dvec3& camera, double timeOfDay, double now);
    // Every layer stops and is forgotten; the next update checks at once.
    void stop();

    const std::wstring& layerName(Layer layer) const { return names[layer]; }
    double getNextCheck() const { return nextCheck; }
    // The index of a world position's column in a cell's surface-height table.
    static int columnIndexAt(double x, double z);

private:
    void start(const std::wstring& name, float volume);
    void stopIfPlaying(const std::wstring& name);

    IAmbienceTracks& tracks;
    std::wstring names[eLayerCount];
    double nextCheck = 0.0;
};

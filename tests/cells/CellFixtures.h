/*
 * Supplies what the cell tests share: a small generated world, an in-memory cell lookup, and fakes
 * for foliage and mesh upload. World turns two texts into a material table and a terrain generator
 * and offers the generator through a CellBuildContext. CellMap owns its cells and lends out
 * pointers to them. The fakes write down the calls they get, so a test can compare them
 * afterwards. fillGrid skips generation and writes a known pattern straight into a cell.
 */
#pragma once
// Small worlds and fakes shared by the cell tests.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/DataFile.h"
#include "core/GameConfig.h"
#include "world/terrain/Cell.h"
#include "world/terrain/CellBuildContext.h"
#include "world/terrain/CellLookup.h"
#include "world/terrain/CellMeshUploader.h"
#include "world/terrain/FoliagePackage.h"
#include "world/generation/Material.h"
#include "world/generation/MaterialTable.h"
#include "world/generation/Noise.h"
#include "world/generation/TerrainGenerator.h"

namespace cells_test {

// Material numbers follow file order; 0 stands for air in the grid.
inline const char* kMaterials = R"(Materials
{
NaturalMaterials
{
	Air
	{
		name = "Air"
	}
	Rock
	{
		name = "Rock"
	}
	Dirt
	{
		name = "Dirt"
	}
	Grass
	{
		name = "Grass"
		Billboards
		{
			Tuft
			{
				billboardDensity = 1.5
				billboardMinAngle = -1
			}
		}
	}
	Sand
	{
		name = "Sand"
	}
}
}
)";

// One flat-ish biome over a gentle geome, so the surface of cell row y = 312
// (world 9984..10016) is known to lie inside the cell.
inline std::string generationText(const std::string& underworld, const std::string& biomeExtra,
                                  const std::string& caves, const std::string& geomeCaves = "") {
    // Each argument is pasted unchanged inside its block, so it must be whole lines with balanced
    // braces and a newline at the end. An empty string adds nothing to the block.
    return "Generation\n{\nversion = 1\nGenerators\n{\n\tCreative\n\t{\n\t\tUnderworld\n\t\t{\n" + underworld +
           "\t\t}\n\t\tBiomes\n\t\t{\n\t\t\tPlains\n\t\t}\n\t}\n}\n"
           "Biomes\n{\n\tPlains\n\t{\n\t\tgeome = \"Rolling\"\n\t\tMaterials\n\t\t{\n\t\t\tGrass\n\t\t}\n"
           "\t\tMaterialLayers\n\t\t{\n\t\t\tDirt = 3\n\t\t\tRock = 100\n\t\t}\n" +
           biomeExtra +
           "\t}\n}\n"
           "Geomes\n{\n\tRolling\n\t{\n\t\tnoiseFunction = \"PerlinNoise2D\"\n\t\tamplitude = 200\n"
           "\t\twavelength = 0.5\n\t\troughness = 3\n" +
           geomeCaves +
           "\t}\n}\n"
           "Caves\n{\n" +
           caves + "}\n}\n";
}

// The generator is given the addresses of materials and config, so a World has to stay where it
// was constructed. Member order matters too: the generator is destroyed before the table and the
// config it was given.
struct World {
    explicit World(const std::string& generation = generationText("", "", ""), unsigned seed = 1234) {
        // The noise seed is held by no World, so the one constructed last sets it for all. Build a
        // world's cells before making another with a different seed.
        seedGradientNoise(seed);
        DataFile materialsFile;
        materialsFile.loadFromString(kMaterials);
        // Loaded ahead of the generation text, whose biome and layers refer to materials by name.
        materials.loadRoot(materialsFile.root.get());
        generator = std::make_unique<TerrainGenerator>(&materials, &config, 5);
        DataFile generationFile;
        generationFile.loadFromString(generation);
        generator->loadFromRoot(generationFile.root.get(), L"Creative");
        context.generator = generator.get();
    }
    GameConfig config;
    MaterialTable materials;
    std::unique_ptr<TerrainGenerator> generator;
    CellBuildContext context;
};

// Every cell it was given, by key.
struct CellMap : CellLookup {
    Cell* findCell(cellKey key) override {
        auto it = cells.find(key);
        return it == cells.end() ? nullptr : it->second.get();
    }
    // Adding the same coordinates twice destroys the earlier cell and leaves references to it
    // dangling. Otherwise a reference stays valid while the map grows, since each cell has its own
    // heap allocation.
    Cell& add(int x, int y, int z) {
        auto cell = std::make_unique<Cell>();
        cell->setKey(makeCellKey(x, y, z));
        Cell& ref = *cell;
        cells[cell->key] = std::move(cell);
        return ref;
    }
    std::map<cellKey, std::unique_ptr<Cell>> cells;
};

struct RecordingFoliage : FoliagePackage {
    struct Added {
        std::wstring name;
        double x, y, z;
        int vx, vy, vz;
    };
    void addBillboards(const std::wstring& name, double x, double y, double z, float, float, float, int vx, int vy,
                       int vz) override {
        added.push_back(Added{name, x, y, z, vx, vy, vz});
    }
    // Only noted down: billboards inside the box stay in added, so a test has to check the box
    // itself.
    void removeInBox(int lx, int ly, int lz, int hx, int hy, int hz) override {
        boxes.push_back({lx, ly, lz, hx, hy, hz});
    }
    // Drops billboards strictly nearer than radius; one at exactly that distance stays. removals
    // counts calls, including those that drop nothing.
    void removeNear(double x, double y, double z, float radius) override {
        std::erase_if(added, [&](const Added& a) {
            const double dx = a.x - x, dy = a.y - y, dz = a.z - z;
            return dx * dx + dy * dy + dz * dz < double(radius) * radius;
        });
        ++removals;
    }
    void rebuild(double cx, double cy, double cz, float, bool keepOrigin) override {
        ++rebuilds;
        if (keepOrigin)
            return;
        // Shifts by the difference between the new and the old origin, which keeps each world
        // position. Going from origin 0 to cell row 312, y = 9990 becomes 9990 - 9984 = 6, and a
        // second rebuild for the same cell shifts by 0.
        for (Added& a : added) {
            a.x -= 32.0 * cx - origin[0];
            a.y -= 32.0 * cy - origin[1];
            a.z -= 32.0 * cz - origin[2];
        }
        origin[0] = 32.0 * cx;
        origin[1] = 32.0 * cy;
        origin[2] = 32.0 * cz;
    }
    void clear() override { added.clear(); }
    void getOrigin(double& x, double& y, double& z) const override {
        x = origin[0];
        y = origin[1];
        z = origin[2];
    }
    std::vector<Added> added;
    std::vector<std::array<int, 6>> boxes;
    int removals = 0;
    int rebuilds = 0;
    double origin[3] = {0.0, 0.0, 0.0};
};

struct CountingUploader : CellMeshUploader {
    struct Buffer : CellMeshBuffer {};
    // Keeps the vertex count of each upload in call order. The vertices are not read, and the
    // returned buffer holds nothing.
    std::unique_ptr<CellMeshBuffer> createVertexBuffer(const TerrainVertex*, std::size_t count) override {
        uploads.push_back(count);
        return std::make_unique<Buffer>();
    }
    std::vector<std::size_t> uploads;
};

// Fills a cell's grid: material from the predicate (0 empty), deltas 127.
inline void fillGrid(Cell& cell, const std::function<std::uint8_t(int, int, int)>& material) {
    // Covers the far layers at index 33 as well, which a built air cell leaves as Voxel{}. A
    // filled grid is therefore not equal to a built one even if the materials match.
    for (int z = 0; z < Cell::kGrid; ++z)
        for (int x = 0; x < Cell::kGrid; ++x)
            for (int y = 0; y < Cell::kGrid; ++y)
                cell.editVoxel(x, y, z) = Voxel{127, 127, 127, material(x, y, z)};
}

}  // namespace cells_test

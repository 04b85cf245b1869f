#pragma once

class Cell;
class PlacementRule;
class TerrainGenerator;
class CellObjects;
class GameObject;

// Object placement in a newly inserted cell by its biomes' placement rules.
// Main thread only: it creates game objects with rigid bodies.
class ObjectPlacer {
public:
    static void placeObjects(const TerrainGenerator& generator, Cell& cell, CellObjects& host);
    static void placeSingleObject(Cell& cell, const PlacementRule& rule, const double point[3], CellObjects& host);
    static void placeObjectCluster(const TerrainGenerator& generator, Cell& cell, const PlacementRule& rule,
                                   const double point[3], CellObjects& host);
    // Whether the object's box meets the box of one already placed in the cell.
    static bool overlapsPlacedObject(const Cell& cell, GameObject* object, CellObjects& host);
};

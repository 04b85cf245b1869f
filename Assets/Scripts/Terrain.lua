-- Block edits. The engine calls placeBlock(material, n) and removeBlock(n)
-- when the player places or digs at the block the aiming ray found; n is 0.


-- The block's size in voxels: the playing state's, or one voxel.
local function blockSize()
    local state = Caldrith:GameStatePlaying()
    if state and state.BlockSize then return state:BlockSize() end
    return Vec3.new(1)
end

-- Writes one material into the box of `size` voxels starting at `at` (world
-- voxel coordinates) through the terrain's own block edit: vertices go to
-- the voxel centre, so the surface is re-contoured through the new block.
local function fillBlock(at, size, material)
    local terrain = Caldrith:Terrain()
    if not terrain then return false end
    return terrain:fillBox(at, size, material)
end

function placeBlock(material, n)
    local physics = Caldrith:PhysicsWorld()
    if not physics then return false end
    return fillBlock(physics:TruncatedPositionPlacement(), blockSize(), material)
end

function removeBlock(n)
    local physics = Caldrith:PhysicsWorld()
    if not physics then return false end
    return fillBlock(physics:TruncatedCubePosition(), blockSize(), 0)
end

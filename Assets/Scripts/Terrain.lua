-- Block edits. The engine calls placeBlock(material, n) and removeBlock(n)
-- when the player places or digs at the block the aiming ray found; n is 0.

local CELL = 32

-- The block's size in voxels: the playing state's, or one voxel.
local function blockSize()
    local state = Caldrith:GameStatePlaying()
    if state and state.BlockSize then return state:BlockSize() end
    return Vec3.new(1)
end

-- Writes one material into the box of `size` voxels starting at `at` (world
-- voxel coordinates). Vertices go to the voxel centre, so the surface is
-- re-contoured through the new block.
local function fillBlock(at, size, material)
    local terrain = Caldrith:Terrain()
    if not terrain then return false end
    local cell = Vec3.new(math.floor(at:x() / CELL), math.floor(at:y() / CELL), math.floor(at:z() / CELL))
    local origin = at - cell * Vec3.new(CELL)
    local chunk = terrain:getVoxelChunk(size, origin, cell)
    if not chunk then return false end
    for x = 0, size:x() - 1 do
        for y = 0, size:y() - 1 do
            for z = 0, size:z() - 1 do
                local voxel = chunk:getVoxel(x, y, z)
                voxel:setMaterial(material)
                voxel:setDeltas(127, 127, 127)
                voxel:setIsModified(true)
            end
        end
    end
    terrain:applyFullVoxelChunk(chunk)
    return true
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

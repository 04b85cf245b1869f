#pragma once

namespace Pallidor::Common {
struct VoxelChunkPacket;
}

namespace Pallidor::Client {

// The terrain's side of message 16. Called on the network thread with a
// chunk whose sizes, origin, key and indices are checked; the terrain queues
// it for its main-thread update and never writes cells from here.
class IVoxelChunkReceiver {
public:
    virtual ~IVoxelChunkReceiver() = default;
    virtual void applyReceivedVoxelChunk(const Common::VoxelChunkPacket& chunk) = 0;
};

}

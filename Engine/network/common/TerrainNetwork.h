#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "network/common/CellRecordSource.h"

namespace Pallidor::Common {
struct AddedGameObject;
struct VoxelChunkPacket;
}

// What the terrain asks of the network client (the client implements it).
// Cell building reads the per-cell records (CellRecordSource) on build
// tasks; the worker sends requests and polls the two flags; the main thread
// announces objects and edits. The flags are written by the network thread
// and the worker. Sends throw boost::system::system_error when the socket fails.
class TerrainNetwork : public CellRecordSource {
public:
    // Sends the keys (message 9) and sets the pending flag before anything
    // goes out. The reply fills the change maps for the keys, sets the
    // changes-received flag and clears the pending flag.
    virtual void sendCellChangeRequest(const std::vector<std::uint64_t>& cellKeys) = 0;
    virtual bool isCellRequestPending() const = 0;
    virtual bool hasChangesReceived() const = 0;
    // Clears both flags (the worker does when a reply brought nothing to build).
    virtual void clearCellRequestFlags() = 0;
    // Forgets the records of an inserted cell; clears the changes-received
    // flag when both change maps are then empty.
    virtual void clearCellChanges(std::uint64_t cellKey) = 0;

    // The world's portability map: type id of a name (-1 when unknown) and
    // the name of an id (empty when unknown).
    virtual std::int32_t getPortabilityId(const std::wstring& typeName) const = 0;
    virtual std::wstring getPortabilityName(std::int32_t typeId) const = 0;
    // Messages 10, 11 and 16.
    virtual void sendAddGameObject(const Pallidor::Common::AddedGameObject& object) = 0;
    virtual void sendRemoveGameObject(const Pallidor::Common::AddedGameObject& object) = 0;
    virtual void sendVoxelChunk(const Pallidor::Common::VoxelChunkPacket& chunk) = 0;
};

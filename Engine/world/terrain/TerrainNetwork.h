#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "network/common/CellKey.h"
#include "world/terrain/CellRecordSource.h"

// What the terrain asks of the network client. Cell building reads the
// per-cell records (CellRecordSource) on build tasks; the worker sends
// requests and polls the two flags; the main thread announces objects.
// The flags are single bytes written by the network thread and the worker.
class TerrainNetwork : public CellRecordSource {
public:
    // Sends the keys (message 9) and sets the pending flag before anything
    // goes out. The reply fills the change maps for the keys, sets the
    // world-changes flag and clears the pending flag.
    virtual void sendCellChangeRequest(const std::vector<cellKey>& keys) = 0;
    virtual bool isCellRequestPending() const = 0;
    virtual bool haveWorldChanges() const = 0;
    // Clears both flags (the worker does when a reply brought nothing to build).
    virtual void clearRequestFlags() = 0;
    // Forgets the records of an inserted cell; clears the world-changes flag
    // when both change maps are then empty.
    virtual void clearCellChanges(cellKey key) = 0;

    // The world's portability map: type id of a name (-1 when unknown) and
    // the name of an id (empty when unknown).
    virtual std::int32_t getPortabilityId(const std::wstring& typeName) = 0;
    virtual std::wstring getPortabilityName(std::uint32_t typeId) = 0;
    // Messages 10 and 11.
    virtual void sendAddGameObject(const CellObjectRecord& record) = 0;
    virtual void sendRemoveGameObject(const CellObjectRecord& record) = 0;
};

/*
 * A single record carries the world settings from client to server and back, and serialize defines
 * its layout on the wire.
 */
#pragma once
#include "network/common/RecordVectors.h"
#include <cstdint>
#include <string>

namespace Pallidor::Common {
// Messages 2, 3, 18 and 19: the world set-up.
struct WorldDataPackage {
    int32_t seed = 0;  // 0 asks the server to choose
    std::wstring generatorName;
    int32_t generatorVersion = 0;
    std::wstring saveFile;
    std::wstring playerName;
    float timeOfDay = 0.0f;  // 0 to 2400
    int32_t gameMode = 0;
    int32_t worldSize = 0;  // survival radius in cells
    bool isOperator = false;
    Vector3d worldCenter{50000.0, 0.0, 50000.0};
    int32_t minPlayers = 1;

    template <class Archive>
    void serialize(Archive& ar, unsigned) {
        // The order here is the wire order and differs from the declarations (saveFile comes
        // before generatorName); both ends must use the same one.
        ar& seed& saveFile& generatorName& generatorVersion& timeOfDay& playerName& gameMode;
        ar& worldCenter.x& worldCenter.y& worldCenter.z;
        ar& worldSize& isOperator& minPlayers;
    }
};
}

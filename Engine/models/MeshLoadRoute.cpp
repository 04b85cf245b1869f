#include "models/MeshLoadRoute.h"

namespace MeshLoadRoute {
int loadAnimation(const std::string& path, Animation& clip) {
    return 1;
}
}  // namespace MeshLoadRoute

/*
 * Looks up the shared record once, at construction, creating it if needed.
 */
#include "render/D3DObject.h"

#include "render/D3DGlobals.h"

D3DObject::D3DObject() : d3dGlobals(D3DGlobals::getInstance()) {}
D3DObject::~D3DObject() = default;

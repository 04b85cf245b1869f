/*
 * Drops this object's share of its depth-stencil view on destruction.
 */
#include "render/hasDSV.h"

hasDSV::~hasDSV() {
    dsv.reset();
}

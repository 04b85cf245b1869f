/*
 * Gives up this object's hold on its unordered access view.
 */
#include "render/hasUAV.h"

hasUAV::~hasUAV() {
    uav.reset();
}

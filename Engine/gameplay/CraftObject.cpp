/*
 * Gives crafting ingredients an update that succeeds without doing any work.
 */
#include "gameplay/CraftObject.h"

bool CraftObject::update() {
    return true;
}

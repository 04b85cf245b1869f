/*
 * One process-wide record, built on first use; reset assigns defaults in place, so held references
 * stay valid.
 */
#include "gameplay/GameplayServices.h"

GameplayServices& GameplayServices::get() {
    static GameplayServices services;
    return services;
}

void GameplayServices::reset() {
    get() = GameplayServices{};
}

/*
 * Logs each entry to and exit from a client state, runs the one-time InitialEnter hook on the
 * first entry, and lets key presses switch to states 0, 1 and 2.
 */
#include "app/states/BaseGameState.h"
#include "core/DebugOutput.h"
#include "core/EngineGlobals.h"

void BaseGameState::Enter() {
    DebugOutput::getInstance()->printChannelPriority(eDebugChannelSystem, ePriorityInfo,
                                                     L"Now entering game state: %s\n", getName().c_str());
    if (firstEntry) {
        // Cleared before the call, so an Enter reached from within InitialEnter does not run it
        // again.
        firstEntry = false;
        InitialEnter();
    }
}

void BaseGameState::Leave() {
    DebugOutput::getInstance()->printChannelPriority(eDebugChannelSystem, ePriorityInfo,
                                                     L"Now leaving game state: %s\n", getName().c_str());
}

void BaseGameState::switchGameStateToOne(bool pressed) {
    if (pressed)
        globals->changeState(0);
}

void BaseGameState::switchGameStateToTwo(bool pressed) {
    if (pressed)
        globals->changeState(1);
}

void BaseGameState::switchGameStateToThree(bool pressed) {
    if (pressed)
        globals->changeState(2);
}

#pragma once
// A headless test of the game's states.
#include "support/HeadlessGame.h"
#include <gtest/gtest.h>

class HeadlessStates : public ::testing::Test, public HeadlessGame {};

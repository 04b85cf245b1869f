#pragma once
// The game's menu and playing state together in a headless test.
#include "session/MenuGame.h"
#include <gtest/gtest.h>

class MenuSession : public ::testing::Test, public MenuGame {};

/*
 * Formats one snapshot of the playing state's figures into debug lines and checks parts of the
 * text. The same snapshot is then changed and formatted again, to show the lines that depend on
 * conditions.
 */
#include "app/states/PlayingDebugText.h"
#include <gtest/gtest.h>

TEST(PlayingDebugText, LinesCarryTheFiguresAndNamesStayArguments) {
    PlayingDebugText::Snapshot s;
    s.camera = {40.5, -10.25, 64.0};
    // This seed is above 2147483647, so printing it as a signed number would show a negative
    // value.
    s.seed = 4000000000u;
    s.fps = 59.94f;
    s.ambient = L"%n%s";  // content text is never a format
    s.biomes = {{70, L"Forest", L"Hills"}, {30, L"Plains", L"Flat"}};
    s.sceneSize = 125;
    s.drawnTriangles = 9001;
    std::vector<std::wstring> lines = PlayingDebugText::lines(s);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_NE(lines[0].find(L"Camera: (40.50x, -10.25y, 64.00z, 0.000 Phi, 0.000 Theta)"), std::wstring::npos)
        << lines[0];
    // The y of -10.25 must give cell 0, where rounding down would give -1.
    EXPECT_NE(lines[0].find(L"CameraCell: (1, 0, 2)"), std::wstring::npos) << "toward zero: " << lines[0];
    EXPECT_NE(lines[0].find(L"SoundAmbient: %n%s  WorldSeed: 4000000000  FPS: 59.9"), std::wstring::npos) << lines[0];
    EXPECT_EQ(lines[2].rfind(L"Biome: 70% Forest / Hills, 30% Plains / Flat     SceneSize: 125", 0), 0u) << lines[2];
    EXPECT_NE(lines[2].find(L"PolyCount: 9001"), std::wstring::npos);
    EXPECT_EQ(lines[3].rfind(L"MorphModelCount: 0", 0), 0u);

    s.outOfRange = true;
    s.aimedAtObject = true;
    // Aiming at an object adds a fifth line, and 400 characters are more than that line can hold.
    s.aimedName = std::wstring(400, L'x');
    lines = PlayingDebugText::lines(s);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_NE(lines[1].find(L"Survival Out of Range"), std::wstring::npos);
    EXPECT_EQ(lines[4].rfind(L"HitObj: xxx", 0), 0u);
    EXPECT_LT(lines[4].size(), 256u) << "cut to the line's buffer";
}

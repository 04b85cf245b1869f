/*
 * Feeds hand-made update packets, each with an explicit time, into RemotePlayers and checks the
 * speed it derives, the positions it extrapolates and the bodies it keeps. Each test builds its
 * RemotePlayers on a local CountingFactory, declared first so that it outlives its user. The
 * bodies are NullRemoteCharacter objects, so a test can read back what an update or an
 * extrapolation set on them.
 */
#include "app/session/NullRemoteCharacters.h"
#include "app/session/RemotePlayers.h"
#include <cmath>
#include <gtest/gtest.h>

using Pallidor::Common::UDPPlayerUpdatePacket;

namespace {

UDPPlayerUpdatePacket at(int32_t id, double x, int32_t status = 0) {
    UDPPlayerUpdatePacket u;
    u.playerId = id;
    // Tests vary x alone; the fixed height lets them check that extrapolation leaves y as it was.
    u.position = {x, 10.0, 0.0};
    u.stateFlags = status;
    return u;
}

// Hands out bodies until told the template is gone.
struct CountingFactory : IRemoteCharacterFactory {
    bool available = true;
    int made = 0;
    std::unique_ptr<IRemoteCharacter> create(const UDPPlayerUpdatePacket&) override {
        if (!available)
            return nullptr;
        ++made;
        return std::make_unique<NullRemoteCharacter>();
    }
};

// The cast holds only because CountingFactory makes nothing but NullRemoteCharacter. The id must
// be known: find() gives null for others, and that is dereferenced here.
NullRemoteCharacter& body(RemotePlayers& players, int32_t id) {
    return static_cast<NullRemoteCharacter&>(*players.find(id)->character);
}

std::wstring names(int32_t id) {
    return id == 4 ? L"Bo" : L"";
}

}  // namespace

TEST(RemotePlayers, DeadReckoningBetweenUpdates) {
    CountingFactory factory;
    RemotePlayers players(factory);
    ASSERT_TRUE(players.apply(at(4, 0.0), 0.0, names));
    EXPECT_EQ(body(players, 4).getDisplayName(), L"Bo");
    ASSERT_TRUE(players.apply(at(4, 1.0), 0.1, names));
    // One unit in 0.1 of time gives a speed of 10.
    EXPECT_FLOAT_EQ(players.find(4)->speed, 10.0f);

    players.extrapolate(0.15);
    // 0.05 after the last update at speed 10: 1.0 + 10 * 0.05 = 1.5.
    EXPECT_NEAR(body(players, 4).position.x, 1.5, 1e-5);
    EXPECT_DOUBLE_EQ(body(players, 4).position.y, 10.0);

    // Standing still stops the reckoning.
    ASSERT_TRUE(players.apply(at(4, 1.0), 0.2, names));
    EXPECT_FLOAT_EQ(players.find(4)->speed, 0.0f);
    players.extrapolate(0.5);
    EXPECT_DOUBLE_EQ(body(players, 4).position.x, 1.0);
}

TEST(RemotePlayers, TwoUpdatesInOneFrameKeepTheSpeed) {
    CountingFactory factory;
    RemotePlayers players(factory);
    players.apply(at(4, 0.0), 0.0, names);
    players.apply(at(4, 1.0), 0.1, names);
    // Both drained at 0.2: no time between the second pair.
    players.apply(at(4, 2.0), 0.2, names);
    // The pair before gave 1 / 0.1 = 10. This one has no elapsed time to divide by, so the earlier
    // speed has to stay.
    players.apply(at(4, 3.0), 0.2, names);
    const float speed = players.find(4)->speed;
    EXPECT_TRUE(std::isfinite(speed));
    EXPECT_FLOAT_EQ(speed, 10.0f);
    players.extrapolate(0.25);
    // The position still comes from the last packet, although the speed does not: 3.0 + 10 * 0.05
    // = 3.5.
    EXPECT_NEAR(body(players, 4).position.x, 3.5, 1e-5);
}

TEST(RemotePlayers, NewPlayersAndTheirBodies) {
    CountingFactory factory;
    RemotePlayers players(factory);
    struct Case {
        int32_t id, status;
        bool wisp;
        const wchar_t* name;
    } cases[] = {{4, 0, false, L"Bo"},
                 {5, RemotePlayers::kStatusDead, true, L"Unknown Player"},
                 {6, RemotePlayers::kStatusSpectating, true, L"Unknown Player"},
                 {RemotePlayers::kServerId, 0, false, L"SERVER"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        UDPPlayerUpdatePacket u = at(c.id, 5.0, c.status);
        // A value set on the packet alone, so finding it on the body shows that a first update
        // already carries the gear over.
        u.gear.torso = 3;
        ASSERT_TRUE(players.apply(u, 1.0, names));
        NullRemoteCharacter& b = body(players, c.id);
        EXPECT_EQ(b.isWisp(), c.wisp);
        EXPECT_EQ(b.getDisplayName(), c.name);
        EXPECT_EQ(b.getGearState().torso, 3);
        EXPECT_EQ(b.getFlags(), c.status);
    }
    // A known player who dies turns into a wisp with the update.
    players.apply(at(4, 5.0, RemotePlayers::kStatusDead), 2.0, names);
    EXPECT_TRUE(body(players, 4).isWisp());

    // A missing template drops the update; the next one tries again.
    factory.available = false;
    EXPECT_FALSE(players.apply(at(7, 0.0), 3.0, names));
    // The failed update leaves no entry behind, not even one without a body.
    EXPECT_EQ(players.find(7), nullptr);
    factory.available = true;
    EXPECT_TRUE(players.apply(at(7, 0.0), 3.1, names));

    // A plain pointer to a body the entry owns, so it has to be looked up before remove(7).
    const IRemoteCharacter* seven = players.find(7)->character.get();
    EXPECT_EQ(players.findId(seven), 7);
    EXPECT_EQ(players.findId(nullptr), -1);
    players.remove(7);
    EXPECT_EQ(players.find(7), nullptr);
    // The four players from the table are still held here.
    players.clear();
    EXPECT_EQ(players.size(), 0u);
}

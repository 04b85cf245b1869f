/*
 * Runs a real server core over loopback connections and strains it with stalled disks, floods of
 * connections and datagrams, unusable names, leftover files, long requests and many relayed
 * updates. Several tests show by order rather than by speed that one client does not delay
 * another: disk work is held at a gate in a hook of the player store, or a later message has to
 * overtake an earlier one. Limits are set low where a test must reach them and long where they
 * must not be the cause. The relay test at the end runs with several thread counts.
 */
#include "LoopbackFixture.h"
#include "network/common/CellChangeMaps.h"
#include "network/common/ClientSaveData.h"
#include "network/common/UDPPlayerUpdatePacket.h"
#include "network/common/VoxelChunkPacket.h"
#include "network/server/Session.h"
#include "core/StringUtils.h"
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <poll.h>
#include <set>
#include <thread>
#include <unistd.h>

using namespace Pallidor::Common;
namespace fs = std::filesystem;

// The server core under load and abuse: each test starts its own core.
class ServerLoadTest : public LoopbackFixture {
protected:
    // The first chat line with that text the client gets.
    static bool chatArrives(RawClient& client, const std::wstring& text) {
        // Packets that do not match are read and dropped, so a line passed over here cannot be
        // found by a later call. The search ends with false once no further generic packet comes.
        while (auto p = nextGeneric(client))
            if (p->type == eGenericPacketChat && p->text == text)
                return true;
        return false;
    }
    // Counts a line once, however often the text occurs in it.
    size_t linesWith(const std::wstring& text) {
        size_t n = 0;
        for (const std::wstring& line : logs.snapshot())
            n += line.find(text) != std::wstring::npos ? 1 : 0;
        return n;
    }
};

TEST_F(ServerLoadTest, AHandshakenClientIsServedBeforeItJoins) {
    startServer();
    auto ann = joined(L"Ann");
    RawClient early(port());
    ASSERT_NE(early.handshake(L"Early"), 0);
    early.send(eMessageTypeCellChanges, CellKeyList{7});
    auto reply = early.readUntil(eMessageTypeCellChanges);
    ASSERT_TRUE(reply) << "the cell request is answered before the join";
    CellBlockChanges blocks;
    CellAddedObjects objects;
    BinaryArchive::fromBytes(reply->body, blocks, objects);
    // Nothing was changed in cell 7, so the right answer is two empty maps rather than silence.
    // Both travel in one body and are read in this order.
    EXPECT_TRUE(blocks.empty() && objects.empty());

    early.send(eMessageTypeGeneric, packet(eGenericPacketChat, early.id, L"hello before joining"));
    EXPECT_TRUE(chatArrives(*ann, L"hello before joining"));
    StateChangesPacket changes;
    early.send(eMessageTypeStateChanges, changes);
    EXPECT_TRUE(ann->readUntil(eMessageTypeStateChanges));
}

TEST_F(ServerLoadTest, ALeaveSavesOnlyTheLeaverAndNeverHoldsUpTheOthers) {
    startServer();
    auto& store = core->getPlayerStore();
    // These hundred records are changed but not yet written. If a leave saved all of them, their
    // names would turn up in the list of writes.
    for (int i = 0; i < 100; ++i)
        store.store(ClientSaveData{L"Gone" + std::to_wstring(i), {double(i), 0, 0}, 0, 0});
    store.store(ClientSaveData{L"Cid", {5, 6, 7}, 0, 0});

    // The disk stalls for as long as the test says.
    std::mutex gateMutex;
    std::condition_variable gateChanged;
    bool open = false;
    std::vector<std::wstring> written;
    // Called before a file is written, and holds up the thread that writes it. It notes the name
    // and wakes the test, then waits; waiting gives up the mutex, so the test can read the list
    // meanwhile. Once open is true it stays so, and later writes pass without a stop.
    store.setBeforeWrite([&](const std::wstring& name) {
        std::unique_lock lock(gateMutex);
        written.push_back(name);
        gateChanged.notify_all();
        gateChanged.wait(lock, [&] { return open; });
    });
    auto release = [&] {
        // The flag is set under the mutex. Otherwise the writer could see it false, miss the
        // notification sent just then and wait for good.
        std::lock_guard lock(gateMutex);
        open = true;
        gateChanged.notify_all();
    };

    auto ann = joined(L"Ann");
    auto bob = joined(L"Bob");
    auto cid = joined(L"Cid");
    // Destroying the client closes its connection, which is how Cid leaves.
    cid.reset();
    {
        std::unique_lock lock(gateMutex);
        // The condition is tested before the first wait, so a write that began earlier is not
        // missed. The ten seconds only bound a failing run.
        ASSERT_TRUE(gateChanged.wait_for(lock, std::chrono::seconds(10), [&] { return !written.empty(); }))
            << "the leave asked for Cid's file";
    }
    // Cid's file is stuck on the disk; Ann and Bob go on talking.
    for (int i = 0; i < 20; ++i) {
        std::wstring ping = L"ping " + std::to_wstring(i), pong = L"pong " + std::to_wstring(i);
        // Each line must arrive before the next is sent. A network thread caught in the held write
        // would therefore stop the exchange instead of merely slowing it.
        ann->send(eMessageTypeGeneric, packet(eGenericPacketChat, ann->id, ping));
        ASSERT_TRUE(chatArrives(*bob, ping)) << i;
        bob->send(eMessageTypeGeneric, packet(eGenericPacketChat, bob->id, pong));
        ASSERT_TRUE(chatArrives(*ann, pong)) << i;
    }
    release();
    // The gate has to be open by now: waiting here for Cid's write while it is still held would
    // never end.
    core->flushPlayerSaves();
    {
        std::lock_guard lock(gateMutex);
        EXPECT_EQ(written, std::vector<std::wstring>{L"Cid"}) << "only the leaver";
    }
    fs::path world = folder.path / "saves" / "world";
    EXPECT_TRUE(fs::exists(world / "Cid" / "playerSave.dat"));
    EXPECT_FALSE(fs::exists(world / "Gone0"));

    // Closing the server saves whoever changed since their last save, once.
    store.store(ClientSaveData{L"Gone0", {42, 0, 0}, 0, 0});
    core->shutdown(false);
    // Taken after the shutdown, not before: the hook locks the same mutex for each file, so
    // holding it during the shutdown would block the final saves.
    std::lock_guard lock(gateMutex);
    // One write when Cid left and 100 at shutdown for Gone0 to Gone99. Gone0 counts once although
    // it was stored twice.
    EXPECT_EQ(written.size(), 1u + 100u) << "Cid is not written twice";
    EXPECT_TRUE(fs::exists(world / "Gone99" / "playerSave.dat"));
    ClientSaveData gone;
    gone.playerName = L"Gone0";
    // A new store holds no records yet, so what it returns must come from the file.
    ClientDataStore reader;
    reader.setFolder(world.wstring());
    ASSERT_TRUE(reader.loadPlayer(gone));
    EXPECT_EQ(gone.position.x, 42.0);
}

TEST_F(ServerLoadTest, ARejoinBeforeTheSaveIsWrittenGetsTheNewestState) {
    startServer();
    auto& store = core->getPlayerStore();
    store.store(ClientSaveData{L"Dee", {1, 2, 3}, 0, 0});
    // Puts the older position on the disk, while the one stored next exists in memory only. An
    // answer with x = 1 would mean that the file was preferred to the newer record; 8 is the
    // newest.
    ASSERT_TRUE(store.saveIfChanged(L"Dee"));
    store.store(ClientSaveData{L"Dee", {8, 9, 10}, 0, 0});  // moved since, not written yet
    RawClient dee(port());
    ASSERT_NE(dee.handshake(L"Dee"), 0);
    WorldDataPackage request;
    request.playerName = L"Dee";
    dee.send(eMessageTypeMultiplayerWorldData, request);
    auto save = dee.readUntil(eMessageTypeClientSaveData);
    ASSERT_TRUE(save);
    ClientSaveData got;
    BinaryArchive::fromBytes(save->body, got);
    EXPECT_EQ(got.position.x, 8.0);
}

TEST_F(ServerLoadTest, AJoinReadsThePlayerFileWithoutHoldingUpTheOthers) {
    startServer();  // one network thread
    fs::path world = folder.path / "saves" / "world";
    {
        // A store apart from the server's writes the file, so the server has no record of Eve in
        // memory and must go to the disk for her.
        ClientDataStore writer;
        writer.setFolder(world.wstring());
        ASSERT_TRUE(writer.savePlayer(ClientSaveData{L"Eve", {4, 5, 6}, 0.5f, 0.25f}));
    }
    // The disk stalls on Eve's file for as long as the test says.
    std::mutex gateMutex;
    std::condition_variable gateChanged;
    bool reading = false, open = false;
    auto release = [&] {
        std::lock_guard lock(gateMutex);
        open = true;
        gateChanged.notify_all();
    };
    // A failed assertion must not leave a network thread stuck in the read.
    std::shared_ptr<void> releaseOnExit(nullptr, [&](void*) { release(); });
    core->getPlayerStore().setBeforeRead([&](const std::wstring&) {
        std::unique_lock lock(gateMutex);
        // Tells the test that the read has been reached. Without waiting for this, the chat below
        // could be over before the disk is touched and would prove nothing.
        reading = true;
        gateChanged.notify_all();
        gateChanged.wait(lock, [&] { return open; });
    });
    auto ann = joined(L"Ann");  // no file
    auto bob = joined(L"Bob");
    RawClient eve(port());
    ASSERT_NE(eve.handshake(L"Eve"), 0);
    WorldDataPackage request;
    request.playerName = L"Eve";
    eve.send(eMessageTypeMultiplayerWorldData, request);
    // Sent right behind the request, without waiting for an answer. It must not overtake the join,
    // although the lines of Ann and Bob do.
    eve.send(eMessageTypeGeneric, packet(eGenericPacketChat, eve.id, L"eve after the join"));
    {
        std::unique_lock lock(gateMutex);
        ASSERT_TRUE(gateChanged.wait_for(lock, std::chrono::seconds(10), [&] { return reading; }));
    }
    for (int i = 0; i < 10; ++i) {
        std::wstring ping = L"ping " + std::to_wstring(i), pong = L"pong " + std::to_wstring(i);
        ann->send(eMessageTypeGeneric, packet(eGenericPacketChat, ann->id, ping));
        ASSERT_TRUE(chatArrives(*bob, ping)) << i;
        bob->send(eMessageTypeGeneric, packet(eGenericPacketChat, bob->id, pong));
        ASSERT_TRUE(chatArrives(*ann, pong)) << i;
    }
    // Twenty chat lines have crossed the server since the read began, so a premature reply would
    // have had time to arrive and the short wait is enough.
    EXPECT_FALSE(eve.readUntil(eMessageTypeMultiplayerWorldData, 0.2)) << "no reply while her file is being read";
    release();
    // The replies in order, with the position from her file; her chat sent
    // after the join request comes after them.
    std::vector<int32_t> types;
    ClientSaveData got;
    // Collects the three kinds of reply in the order they arrive. A missing one ends the test at
    // the assertion instead of leaving the loop running.
    while (types.size() < 3) {
        auto m = eve.read();
        ASSERT_TRUE(m);
        if (m->type != eMessageTypePortabilityMap && m->type != eMessageTypeMultiplayerWorldData &&
            m->type != eMessageTypeClientSaveData)
            continue;  // the player list and the others' chat
        types.push_back(m->type);
        if (m->type == eMessageTypeClientSaveData)
            BinaryArchive::fromBytes(m->body, got);
    }
    EXPECT_EQ(types, (std::vector<int32_t>{eMessageTypePortabilityMap, eMessageTypeMultiplayerWorldData,
                                           eMessageTypeClientSaveData}));
    EXPECT_EQ(got.position, (Vector3d{4, 5, 6}));
    EXPECT_EQ(got.lookPitch, 0.5f);
    EXPECT_TRUE(chatArrives(*ann, L"eve after the join"));
}

// Success here cannot come from time-outs: the silent connections would be
// allowed to wait half a minute.
TEST_F(ServerLoadTest, AThousandSilentConnectionsFromOneAddressDoNotKeepANewcomerOut) {
    startServer(true, 8, [](Pallidor::Server::ServerSettings& s) {
        s.firstByteTimeoutSeconds = 30.0;
        s.handshakeTimeoutSeconds = 30.0;
    });
    std::atomic<int> opened{0};
    std::atomic<bool> stop{false};
    std::thread flood([&] {
        boost::asio::io_context io;
        // Keeps the sockets alive until the thread ends. A socket destroyed inside the loop would
        // close its connection and no longer take up a place.
        std::vector<std::unique_ptr<boost::asio::ip::tcp::socket>> silent;
        for (int i = 0; i < 1000 && !stop; ++i) {
            auto s = std::make_unique<boost::asio::ip::tcp::socket>(io);
            boost::system::error_code ec;
            s->connect({boost::asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port())}, ec);
            if (!ec)
                silent.push_back(std::move(s));
            // Counts attempts, failed ones too, so the wait for 200 below cannot hang when the
            // system refuses some of the connections.
            ++opened;
        }
        while (!stop)
            std::this_thread::yield();
    });
    // Gives the flood a head start, so the newcomer meets an address that is already crowded.
    while (opened < 200)
        std::this_thread::yield();

    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int32_t id = 0;
    int attempts = 0;
    // Several tries are allowed, because the flood goes on and may push out a fresh connection
    // before its handshake is read. Each try uses a new client; an exception or an id of 0 leads
    // to the next.
    while (!id && std::chrono::steady_clock::now() < deadline) {
        ++attempts;
        try {
            RawClient fresh(port());
            id = fresh.join(L"Fresh");
        } catch (const std::exception&) {
        }
    }
    // Read before the flood is told to stop. A count above 200 shows that it had gone past its
    // head start by the time the newcomer was done.
    int openedWhileJoining = opened;
    stop = true;
    flood.join();
    EXPECT_NE(id, 0) << "after " << attempts << " attempts";
    EXPECT_GT(openedWhileJoining, 200);
}

TEST_F(ServerLoadTest, PendingConnectionsAreCappedPerAddressAndTimedOut) {
    startServer(true, 8, [](Pallidor::Server::ServerSettings& s) {
        s.maxPendingPerAddress = 2;
        s.firstByteTimeoutSeconds = 0.2;
        s.handshakeTimeoutSeconds = 0.2;
    });
    // The cap is 2, so the third connection is one too many. The short time-outs are running as
    // well, so this test sees that all three close but not which limit closed each; the next test
    // separates the two.
    RawClient first(port()), second(port()), third(port());
    EXPECT_TRUE(first.closedByServer()) << "the oldest silent one made room";
    EXPECT_TRUE(second.closedByServer()) << "nothing sent in time";
    EXPECT_TRUE(third.closedByServer());
    RawClient slow(port());
    // A header counts as having spoken, so the wait for the first byte no longer applies and the
    // time-out for the whole handshake has to end this one.
    slow.sendHeader(eMessageTypeHandshake, 40);  // and never the body
    EXPECT_TRUE(slow.closedByServer()) << "no whole handshake in time";
    EXPECT_NE(RawClient(port()).join(L"Ann"), 0) << "and the server still accepts";
}

// Long time-outs: only the cap closes a connection here. At the cap every
// silent connection stays; one more and the oldest gives way, no other.
TEST_F(ServerLoadTest, ThePerAddressCapHoldsAtItsExactEdge) {
    startServer(true, 8, [](Pallidor::Server::ServerSettings& s) {
        s.maxPendingPerAddress = 2;
        s.firstByteTimeoutSeconds = 600.0;
        s.handshakeTimeoutSeconds = 600.0;
    });
    // The variables are initialised from left to right, so the first is the oldest connection.
    // With a cap of 2 the third makes three pending, one over.
    RawClient first(port()), second(port()), third(port());
    EXPECT_TRUE(first.closedByServer(60.0)) << "one over the cap: the oldest made room";
    // A finished join proves that the connection was still open, which is more than not having
    // seen it close.
    EXPECT_NE(second.join(L"Bob"), 0) << "the second was within the cap";
    EXPECT_NE(third.join(L"Cid"), 0) << "the newcomer was served";
}

// Connections that sent part of a handshake fill their address's cap: a
// newcomer from there is still served at its own pace, in the place of the
// oldest of them.
TEST_F(ServerLoadTest, ANewcomerIsServedWhenItsAddressIsFullOfHalfHandshakes) {
    startServer(true, 8, [](Pallidor::Server::ServerSettings& s) {
        s.maxPendingPerAddress = 2;
        s.firstByteTimeoutSeconds = 0.2;
        s.handshakeTimeoutSeconds = 600.0;
    });
    RawClient first(port()), second(port());
    // Both connections have spoken but cannot finish, and 600 seconds for the handshake rule out
    // that time does it for them. Together they fill the cap of 2.
    first.sendHeader(eMessageTypeHandshake, 40);  // and never the body
    second.sendHeader(eMessageTypeHandshake, 40);
    // A silent connection from another address, closed when its wait for a
    // first byte is over: by then the first two have been seen to speak
    // (their own waits, started earlier, are over too).
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket probe(io);
    probe.open(boost::asio::ip::tcp::v4());
    probe.bind({boost::asio::ip::make_address("127.0.0.2"), 0});
    probe.connect({boost::asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port())});
    pollfd readable{probe.native_handle(), POLLIN, 0};
    // A close by the other side makes the socket readable, so this returns as soon as the probe is
    // dropped, or with 0 after 60 seconds. The read that follows must give no byte and end of
    // file; a reset would be a different error and fail.
    ASSERT_EQ(poll(&readable, 1, 60000), 1) << "the silent probe was not closed";
    char byte = 0;
    boost::system::error_code ec;
    EXPECT_EQ(probe.read_some(boost::asio::buffer(&byte, 1), ec), 0u);
    EXPECT_EQ(ec, boost::asio::error::eof);

    // The third pending connection from 127.0.0.1. Neither of the other two is silent any more, so
    // room can only come from a half-finished handshake, and the older one must go.
    RawClient newcomer(port());
    EXPECT_NE(newcomer.join(L"Ann"), 0) << "the newcomer was served";
    EXPECT_TRUE(first.closedByServer(60.0)) << "the oldest made room";
}

TEST_F(ServerLoadTest, AJunkDatagramFloodLogsABoundedNumberOfLines) {
    startServer();
    auto ann = joined(L"Ann");
    auto bob = joined(L"Bob");
    int udpPort = core->getUdpPort();
    auto update = [](int32_t id, double x) {
        UDPPlayerUpdatePacket p;
        p.playerId = id;
        p.position = {x, 0.0, 0.0};
        return BinaryArchive::toBytes(p);
    };
    // The server learns a client's UDP endpoint from what the client sends. Bob therefore goes
    // first: Ann's update can reach him only once his endpoint is known, and reading it proves
    // that the relay works before the flood starts.
    bob->sendDatagram(update(bob->id, 1.0), udpPort);
    ann->sendDatagram(update(ann->id, 2.0), udpPort);
    ASSERT_TRUE(bob->readDatagram());
    for (int i = 0; i < 3000; ++i)
        ann->sendDatagram("junk junk junk " + std::to_string(i), udpPort);
    // An update relayed after the flood comes after every junk datagram the
    // socket kept (the flood may have crowded out the first ones sent).
    bool relayed = false;
    // Datagrams can be lost, so the update is repeated up to 50 times until x = 3 shows up. The
    // inner loop empties Bob's queue, passing over other updates, and stops after 0.2 seconds
    // without one.
    for (int attempt = 0; attempt < 50 && !relayed; ++attempt) {
        ann->sendDatagram(update(ann->id, 3.0), udpPort);
        while (auto got = bob->readDatagram(0.2)) {
            UDPPlayerUpdatePacket p;
            BinaryArchive::fromBytes(*got, p);
            relayed = relayed || p.position.x == 3.0;
        }
    }
    ASSERT_TRUE(relayed);
    // The lines are counted after the shutdown, so a summary written as late as that is included.
    core->shutdown(false);
    size_t failures = linesWith(L"Getting data from the UDP archive has failed!");
    // At least one line shows that junk did reach the parser; at most five for up to 3000
    // datagrams shows that the log is limited.
    EXPECT_GE(failures, 1u);
    EXPECT_LE(failures, 5u);
    EXPECT_EQ(linesWith(L"more lines of the kind \"UDP archive failed\""), 1u) << "one summary";
}

TEST_F(ServerLoadTest, NamesThatCannotBeShownAreRefusedAtTheHandshake) {
    startServer();
    // The length limit is 64 UTF-16 units: 65 letters are too many and 33 emoji need 66, while 64
    // letters and 32 emoji are accepted below. The name with a nul is built with its length given,
    // because a plain literal would end at the nul. The others are blank, hold control characters,
    // direction marks or half of a surrogate pair, or are reserved words in varying letter case.
    const std::wstring refused[] = {
        L"",
        L"   ",
        L"\u3000\u00a0",
        std::wstring(65, L'n'),
        std::wstring(33, L'\U0001F600'),  // 66 UTF-16 units
        L"two\nlines",
        L"esc\x1b[2J",
        std::wstring(L"nul\0x", 5),
        L"tab\tbed",
        L"c1\x85",
        L"\u202Eevil",  // shows reversed, and the rest of its line
        L"a\u2066b",
        L"lone" + std::wstring(1, wchar_t(0xD800)),  // not a character: invalid in a UTF-8 log
        std::wstring(1, wchar_t(0xDC00)) + L"low",
        L"SERVER",
        L"server",
        L"unKnown",
    };
    for (const std::wstring& name : refused) {
        RawClient client(port());
        EXPECT_NE(client.handshake(name), 0) << "the reply comes, as for a banned name";
        EXPECT_TRUE(client.closedByServer()) << toNarrow(name);
    }
    EXPECT_TRUE(logs.contains(L"refused at connection"));
    EXPECT_FALSE(logs.contains(L"\x1b[2J")) << "no escape reaches a log line";
    // Getting an id in the handshake does not make a player: none of the refused names may be
    // listed.
    EXPECT_EQ(manager().getPlayers().size(), 0u);

    // The counterparts that must pass. "Servers" shows that a reserved word has to match as a
    // whole, and the name in Hebrew letters shows that the direction marks are refused, not text
    // that runs from right to left.
    for (const std::wstring& name :
         {std::wstring(64, L'n'), std::wstring(32, L'\U0001F600'), std::wstring(L"J\u00f6rg W."),
          std::wstring(L"Servers"), std::wstring(L"\u05e9\u05e8\u05d4")})
        EXPECT_NE(RawClient(port()).join(name), 0) << toNarrow(name);
}

TEST_F(ServerLoadTest, StaleTemporariesOfInterruptedSavesAreRemovedAtStart) {
    fs::path world = folder.path / "saves" / "world";
    fs::create_directories(world / "Ann");
    auto touch = [](const fs::path& file) { std::ofstream(file) << "x"; };
    // pid 4194305 is above the largest a process can have.
    fs::path stale1 = world / "savedata.dat.tmp4194305_123";
    fs::path stale2 = world / "Ann" / "playerSave.dat.tmp4194305_9";
    // The number after "tmp" is the id of the process that wrote the file, and the file may go
    // only when that process no longer exists. This one carries the test's own id and the next one
    // id 1, so both stay. The last has no process id and does not fit the pattern.
    fs::path ours = world / ("savedata.dat.tmp" + std::to_string(::getpid()) + "_5");
    fs::path live = world / "savedata.dat.tmp1_5";  // init runs
    fs::path other = world / "notes.tmp";
    for (const fs::path& f : {stale1, stale2, ours, live, other})
        touch(f);
    // The clean-up is part of the start, so the files have to be in place before it. The two to be
    // removed lie at different depths, in the world folder and in a player's folder.
    startServer();
    EXPECT_FALSE(fs::exists(stale1));
    EXPECT_FALSE(fs::exists(stale2));
    EXPECT_TRUE(fs::exists(ours));
    EXPECT_TRUE(fs::exists(live));
    EXPECT_TRUE(fs::exists(other));
    EXPECT_TRUE(logs.contains(L"Removed 2 temporary files"));
}

TEST_F(ServerLoadTest, ALongCellRequestDoesNotHoldUpAnotherClientsChat) {
    startServer();
    WorldManager& world = core->getWorld();
    CellKeyList keys;
    // 5000 cells with 20 changes each make 100000 changes, so building the reply takes long enough
    // for another client's message to come in between.
    for (uint64_t cell = 0; cell < 5000; ++cell) {
        std::vector<BlockChange> changes;
        for (uint8_t x = 0; x < 20; ++x) {
            BlockChange change;
            change.x = x;
            change.material = 3;
            changes.push_back(change);
        }
        world.applyBlockChanges(cell + 1, changes);
        keys.push_back(cell + 1);
    }
    auto ann = joined(L"Ann");
    auto bob = joined(L"Bob");
    auto greedy = joined(L"Greedy");
    greedy->send(eMessageTypeCellChanges, keys);
    // Marks the end of the long request. It waits behind it in the same session, so it is relayed
    // once the reply has been dealt with.
    greedy->send(eMessageTypeGeneric, packet(eGenericPacketChat, greedy->id, L"greedy is done"));
    bob->send(eMessageTypeGeneric, packet(eGenericPacketChat, bob->id, L"bob"));
    // Bob's line, sent after the whole request, is relayed while the reply is
    // still being built: before the greedy client's next message.
    std::vector<std::wstring> order;
    while (order.size() < 2) {
        // Ann takes no part and only listens. The order in which the two lines reach her is the
        // order in which the server relayed them.
        auto p = nextGeneric(*ann);
        ASSERT_TRUE(p);
        if (p->type == eGenericPacketChat)
            order.push_back(p->text);
    }
    EXPECT_EQ(order, (std::vector<std::wstring>{L"bob", L"greedy is done"}));
    auto reply = greedy->readUntil(eMessageTypeCellChanges);
    ASSERT_TRUE(reply);
    CellBlockChanges blocks;
    CellAddedObjects objects;
    BinaryArchive::fromBytes(reply->body, blocks, objects);
    EXPECT_EQ(blocks.size(), 5000u);
    // The keys run from 1 to 5000, so 77 is one of those asked for and must have its 20 changes.
    EXPECT_EQ(blocks[77].size(), 20u);
}

// With one network thread and with several (each with a UDP socket of the
// port): every sender's updates reach every receiver, each sender's in order.
class ServerRelayTest : public ServerLoadTest, public ::testing::WithParamInterface<int> {};

TEST_P(ServerRelayTest, EveryUpdateReachesEveryReceiverInTheOrderSent) {
    // Set before the start, because the number of threads is fixed when the server comes up. Each
    // thread brings one UDP lane, which the check below confirms.
    networkThreads = GetParam();
    // Eight clients in the warm-up and three senders without a pause would run into a low limit,
    // and a dropped update would look like a relay fault.
    startServer(true, 16, [](Pallidor::Server::ServerSettings& s) { s.maxDatagramsPerSecond = 100000; });
    EXPECT_EQ(core->getUdpLaneCount(), size_t(GetParam()));
    auto update = [](int32_t id, double x) {
        UDPPlayerUpdatePacket p;
        p.playerId = id;
        p.position = {x, 0.0, 0.0};
        return BinaryArchive::toBytes(p);
    };
    int udpPort = core->getUdpPort();
    // Each client sends from a UDP socket of its own, so with several server
    // sockets the clients are spread over them.
    std::vector<std::unique_ptr<RawClient>> clients;
    for (int i = 0; i < 8; ++i)
        clients.push_back(joined(L"C" + std::to_wstring(i)));
    // Until every client has had an update from every other, every endpoint
    // is known.
    auto allSeeAll = [&] {
        // Holds, for each receiver, the ids it has heard from. A set ignores repeats, so with 8
        // clients a receiver is done at 7 ids, its own left out. Updates sent before an endpoint
        // is known do not arrive there, hence the repeated rounds.
        std::vector<std::set<int32_t>> seen(clients.size());
        for (int attempt = 0; attempt < 50; ++attempt) {
            for (auto& c : clients)
                c->sendDatagram(update(c->id, 0.0), udpPort);
            bool all = true;
            for (size_t r = 0; r < clients.size(); ++r) {
                while (auto got = clients[r]->readDatagram(0.05)) {
                    UDPPlayerUpdatePacket p;
                    BinaryArchive::fromBytes(*got, p);
                    seen[r].insert(p.playerId);
                }
                // No early exit on false: the remaining receivers are still read in this round, so
                // their queues do not fill up with old updates.
                all = all && seen[r].size() == clients.size() - 1;
            }
            if (all)
                return true;
        }
        return false;
    };
    ASSERT_TRUE(allSeeAll());
    // Removes what is left of the warm-up. Those updates have x = 0 and would fail the check for
    // rising values below, where the last value starts at 0, and they would also be counted in the
    // totals.
    for (auto& c : clients)
        while (c->readDatagram(0.05)) {
        }
    // Three senders at once, 20 updates each.
    const size_t senders = 3;
    // The senders take turns within each step, so their updates are mixed on the way. The
    // positions run from 1 to 20 and therefore start above the initial 0.
    for (int i = 1; i <= 20; ++i)
        for (size_t s = 0; s < senders; ++s)
            clients[s]->sendDatagram(update(clients[s]->id, double(i)), udpPort);
    for (size_t r = 0; r < clients.size(); ++r) {
        std::map<int32_t, double> last;
        std::map<int32_t, int> got;
        // A sender does not get its own updates back: receivers 0 to 2 expect 20 * 2 = 40,
        // receivers 3 to 7 expect 20 * 3 = 60.
        int expected = 20 * int(r < senders ? senders - 1 : senders), total = 0;
        while (total < expected) {
            auto bytes = clients[r]->readDatagram(2.0);
            // Two seconds without a datagram end the reading early, and the counts below then say
            // which sender fell short.
            if (!bytes)
                break;
            ++total;
            UDPPlayerUpdatePacket p;
            BinaryArchive::fromBytes(*bytes, p);
            // A player not heard before starts at 0, so the first update with x = 1 passes. Equal
            // values fail as well, which catches a datagram delivered twice.
            EXPECT_GT(p.position.x, last[p.playerId]) << "one player's updates keep their order";
            last[p.playerId] = p.position.x;
            ++got[p.playerId];
        }
        for (size_t s = 0; s < senders; ++s) {
            if (s == r)
                continue;
            // Twenty strictly rising values out of 1 to 20 can only be all of them, so together
            // with the order check nothing was lost, doubled or swapped.
            EXPECT_EQ(got[clients[s]->id], 20) << "receiver " << r << " from sender " << s;
            EXPECT_EQ(last[clients[s]->id], 20.0);
        }
    }
}

// The parameter is the number of network threads: 1 puts all clients on one UDP socket, 4 spreads
// them over several.
INSTANTIATE_TEST_SUITE_P(NetworkThreads, ServerRelayTest, ::testing::Values(1, 4));

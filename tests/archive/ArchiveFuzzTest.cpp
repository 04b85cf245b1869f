#include "ArchiveTestSupport.h"
#include "core/BinaryArchive.h"

#include <gtest/gtest.h>
#include <random>

namespace {
// Values that sit on the edges of counts, lengths and signs.
constexpr uint64_t kInteresting[] = {0,
                                     1,
                                     0x7F,
                                     0x80,
                                     0xFF,
                                     0xFFFF,
                                     0x7FFFFFFF,
                                     0x80000000ull,
                                     0xFFFFFFFFull,
                                     1ull << 31,
                                     1ull << 40,
                                     0x7FFFFFFFFFFFFFFFull,
                                     0xFFFFFFFFFFFFFFFFull};

std::string mutate(const std::string& seed, std::mt19937& random) {
    std::string bytes = seed;
    auto pick = [&](size_t n) { return n ? size_t(random() % n) : 0; };
    int steps = 1 + int(random() % 4);
    for (int s = 0; s < steps; ++s) {
        switch (random() % 6) {
            case 0:  // flip a bit
                if (!bytes.empty())
                    bytes[pick(bytes.size())] ^= char(1u << (random() % 8));
                break;
            case 1:  // overwrite a byte
                if (!bytes.empty())
                    bytes[pick(bytes.size())] = char(random());
                break;
            case 2: {  // an edge value over 4 or 8 bytes, where counts and lengths live
                uint64_t value = kInteresting[pick(std::size(kInteresting))];
                size_t width = random() % 2 ? 8 : 4;
                if (bytes.size() >= width) {
                    size_t at = pick(bytes.size() - width + 1);
                    std::memcpy(bytes.data() + at, &value, width);
                }
                break;
            }
            case 3:  // cut short
                bytes.resize(pick(bytes.size() + 1));
                break;
            case 4: {  // repeat a slice
                if (bytes.empty())
                    break;
                size_t at = pick(bytes.size());
                size_t length = 1 + pick(std::min<size_t>(32, bytes.size() - at));
                bytes.insert(at, bytes.substr(at, length));
                break;
            }
            case 5:  // drop a slice
                if (!bytes.empty()) {
                    size_t at = pick(bytes.size());
                    bytes.erase(at, 1 + pick(std::min<size_t>(16, bytes.size() - at)));
                }
                break;
        }
    }
    return bytes;
}
}  // namespace

// Mutated bodies of every message type decode or fail with ArchiveError, and
// never make the reader allocate more than a small multiple of their size.
TEST(ArchiveFuzz, MutatedBodiesFailCleanly) {
    std::mt19937 random(20261216);
    const int kRounds = 4000;
    for (const SampleBody& body : sampleBodies()) {
        for (int width : {BinaryArchive::kSizeWidthX64, BinaryArchive::kSizeWidthX86}) {
            const std::string seed = body.encode(width);
            int decoded = 0;
            for (int round = 0; round < kRounds; ++round) {
                std::string bytes = mutate(seed, random);
                AllocationWatch::start();
                try {
                    body.decodeAndEncode(bytes, width);
                    ++decoded;
                } catch (const ArchiveError&) {
                }
                size_t largest = AllocationWatch::stop();
                // Re-encoding needs about the body's size; decoding at most
                // a few bytes in memory per byte read.
                ASSERT_LE(largest, 8 * bytes.size() + 1024) << body.name << " round " << round;
            }
            // The mutations reach past the header into the fields.
            EXPECT_GT(decoded, 0) << body.name;
            EXPECT_LT(decoded, kRounds) << body.name;
        }
    }
}

// A data race on purpose: two writers of one plain counter, either on two
// threads of our own or in two oneTBB tasks. Under ThreadSanitizer with the
// project's suppressions this must be reported (exit code 66).
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {
long counter = 0;
std::atomic<int> started{0};

__attribute__((noinline)) void bump() {
    // Meet the other writer when there is one (relaxed: no ordering between
    // the two, so the race stays a race); go on alone after a while.
    started.fetch_add(1, std::memory_order_relaxed);
    for (long spin = 0; spin < 100000000 && started.load(std::memory_order_relaxed) < 2; ++spin) {
    }
    for (int i = 0; i < 1000; ++i)
        counter = counter + 1;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "tasks") == 0) {
        tbb::task_arena arena(2);
        // A parallel_for like the terrain's waves, so the oneTBB entries of
        // the suppressions are tried against it.
        arena.execute([] {
            tbb::parallel_for(tbb::blocked_range<int>(0, 2, 1), [](const tbb::blocked_range<int>& r) {
                for (int i = r.begin(); i != r.end(); ++i)
                    bump();
            });
        });
    } else {
        std::thread a(bump), b(bump);
        a.join();
        b.join();
    }
    std::printf("%ld\n", counter);
    return 0;
}

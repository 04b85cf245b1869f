#include "network/server/LogThrottle.h"
#include "support/LogCapture.h"
#include <chrono>
#include <gtest/gtest.h>

using Pallidor::Server::LogThrottle;

// Of each kind the first lines of an interval go out, the rest are counted,
// and the summary says exactly how many were held back.
TEST(LogThrottle, HoldsBackPastTheFirstLinesAndSummarizesTheExactCount) {
    struct Case {
        int perInterval, lines, admitted;
        const wchar_t* summary;  // nullptr: no summary line
    } cases[] = {
        {5, 12, 5, L"7 more lines of the kind \"junk\""},
        {5, 5, 5, nullptr},
        {1, 2, 1, L"1 more lines of the kind \"junk\""},
        {3, 1000, 3, L"997 more lines of the kind \"junk\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        LogCapture log;
        LogThrottle throttle(std::chrono::hours(1), c.perInterval);
        int admitted = 0;
        for (int i = 0; i < c.lines; ++i)
            admitted += throttle.admit("junk");
        // Another kind has its own allowance.
        EXPECT_TRUE(throttle.admit("other"));
        EXPECT_EQ(admitted, c.admitted);
        throttle.flush();
        EXPECT_FALSE(log.contains(L"more lines of the kind")) << "the interval is not over";
        throttle.flush(true);
        if (c.summary) {
            EXPECT_EQ(log.count(c.summary), 1) << "one summary with the count";
        } else {
            EXPECT_FALSE(log.contains(L"more lines of the kind"));
        }
        EXPECT_FALSE(log.contains(L"\"other\""));
        // The count starts again after its summary.
        log.clear();
        throttle.flush(true);
        EXPECT_FALSE(log.contains(L"more lines of the kind"));
    }
}

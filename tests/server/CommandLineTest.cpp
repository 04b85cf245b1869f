/*
 * Checks how a typed line is cut into a command word and arguments, and which lines are refused. A
 * table covers letter case, blanks, newlines and quotes; a second test covers empty lines and the
 * length limit.
 */
#include "network/server/CommandLine.h"
#include <gtest/gtest.h>

using Pallidor::Server::CommandLine;

// Only the command word is lower-cased: /TIME becomes /time, while Bob keeps its capital.
TEST(CommandLine, CutsWordsAndJoinsQuotedArguments) {
    struct Case {
        std::wstring text;
        std::wstring command;
        std::vector<std::wstring> arguments;
    } cases[] = {
        {L"/TIME 1200", L"/time", {L"1200"}},
        {L"  /kick   Bob  ", L"/kick", {L"Bob"}},
        {L"/op \"John Smith\"", L"/op", {L"John Smith"}},
        {L"/op \"Ann Mary Lee\" extra", L"/op", {L"Ann Mary Lee", L"extra"}},
        {L"/ban \"Solo\"", L"/ban", {L"Solo"}},
        {L"/kick\nBob\nAlice", L"/kick", {L"Bob", L"Alice"}},
        {L"/say a\"b", L"/say", {L"ab"}},
        // The command word is never quote-processed.
        {L"\"/Kick\" x", L"\"/kick\"", {L"x"}},
    };
    for (const Case& c : cases) {
        CommandLine line;
        ASSERT_TRUE(line.parse(c.text)) << std::string(c.text.begin(), c.text.end());
        EXPECT_EQ(line.command, c.command);
        EXPECT_EQ(line.arguments, c.arguments);
    }
}

// The limit is 255 units for the whole line: "/kick " is 6, so 249 more letters fit and 250 do
// not.
TEST(CommandLine, RefusesEmptyAndOverlongLines) {
    CommandLine line;
    EXPECT_FALSE(line.parse(L""));
    EXPECT_FALSE(line.parse(L" \n "));
    EXPECT_FALSE(line.parse(L"/kick " + std::wstring(250, L'a')));
    EXPECT_TRUE(line.parse(L"/kick " + std::wstring(249, L'a')));
    // Counted in UTF-16 units: 128 characters outside the basic plane take 256.
    EXPECT_FALSE(line.parse(L"/k " + std::wstring(127, L'\U0001F600')));
}

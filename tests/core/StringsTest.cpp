/*
 * Pins down text formatting, string helpers, encoding conversions and the random generator to
 * fixed expected values. Several of these follow Windows conventions, such as the meaning of %s in
 * wide formats, hashing over UTF-16 and the runtime's random sequence, so the results must not
 * depend on the width of wchar_t. The tests share no fixture; the one state that outlives a call
 * is the per-thread generator behind crtRand.
 */
#include "core/CrtRandom.h"
#include "core/StringUtils.h"
#include "core/WideFormat.h"

#include <gtest/gtest.h>
#include <thread>

TEST(WideFormat, WindowsMeaningOfStringAndCharacterConversions) {
    // In a wide format %s and %c take wide arguments and the capital forms take narrow ones, the
    // reverse of the standard meaning for capitals.
    EXPECT_EQ(formatWide(64, L"%s|%S|%c|%C", L"wide", "narrow", L'W', 'n'), L"wide|narrow|W|n");
    // A size prefix settles the width whatever the format's own: h means narrow, l and w mean
    // wide.
    EXPECT_EQ(formatWide(64, L"%hs|%ls|%ws", "a", L"b", L"c"), L"a|b|c");
    EXPECT_EQ(formatWide(64, L"[%5s][%-5s][%.2s]", L"ab", L"ab", L"abcdef"), L"[   ab][ab   ][ab]");
    // 2.25 lies exactly between 2.2 and 2.3 and rounds to the even digit, then zeros fill it to
    // five characters.
    EXPECT_EQ(formatWide(64, L"%d %u %05.1f %x %I64d %zu %%", -3, 7u, 2.25, 255, 1LL << 40, size_t(9)),
              L"-3 7 002.2 ff 1099511627776 9 %");
    EXPECT_EQ(formatWide(64, L"%g %g %g", 1.0, 1e6, 0.5), L"1 1e+06 0.5");
    // The literal is split before the e, which would otherwise be read as another hex digit of
    // \x9F.
    EXPECT_EQ(formatWide(64, L"%S",
                         "Gr\xC3\xBC\xC3\x9F"
                         "e"),
              L"Gr\u00FC\u00DFe");
    EXPECT_EQ(formatWide(64, L"%s", static_cast<const wchar_t*>(nullptr)), L"(null)");
}

TEST(WideFormat, TruncatesAtTheBufferAndAlwaysTerminates) {
    // The size includes the terminator, so 6 leaves room for five characters. Sizes 1 and 0 both
    // give an empty string.
    EXPECT_EQ(formatWide(6, L"%s", L"abcdefghij"), L"abcde");
    EXPECT_EQ(formatWide(4, L"ab%dcd", 12345), L"ab1");
    EXPECT_EQ(formatWide(1, L"abc"), L"");
    EXPECT_EQ(formatWide(0, L"abc"), L"");
    EXPECT_EQ(formatNarrow(4, "%s", "abcdef"), "abc");
    // A cut never leaves half a UTF-8 sequence behind.
    EXPECT_EQ(formatNarrow(3, "%s", "a\xC3\xBC"), "a");
    // "%n" never writes through a pointer.
    int target = 5;
    EXPECT_EQ(formatWide(32, L"x%ny", &target), L"xy");
    EXPECT_EQ(target, 5);
}

TEST(Strings, TrimQuotesAndNumbers) {
    std::wstring s = L" \t\r\n\v\fvalue \t\u00A0\r\n";
    // trimLeft changes the string in place as well as returning it, which is why the next check
    // sees no leading blanks.
    EXPECT_EQ(trimLeft(s), L"value \t\u00A0\r\n");
    // Only blank, tab and the line-end characters count: code 160 stays.
    EXPECT_EQ(trimRight(s), L"value \t\u00A0");
    std::wstring t = L"  x  ";
    EXPECT_EQ(trim(t), L"x");
    // Quotes inside the text are removed too, not just the outer pair.
    EXPECT_EQ(removeQuotes(L"\"a\"b\"\""), L"ab");

    // Only the digits 0 to 9 count, so signs, points, blanks and digits of other scripts fail. An
    // empty text passes.
    struct Case {
        const wchar_t* text;
        bool number;
    } cases[] = {{L"", true},     {L"0123456789", true}, {L"-1", false},  {L"+1", false},
                 {L"1.5", false}, {L" 1", false},        {L"12a", false}, {L"\u0661", false}};
    for (const Case& c : cases)
        EXPECT_EQ(isNumber(c.text), c.number) << "text: " << toNarrow(c.text);
}

TEST(Strings, HashIsMurmur2OverUtf16Bytes) {
    struct Case {
        std::wstring text;
        uint32_t hash;
    } cases[] = {
        {L"", 1925781940u},
        {L"a", 1668169568u},
        {L"Player", 3005551796u},
        {L"hello world", 821849450u},
        {L"Gr\u00FC\u00DFe", 2914643730u},
        {L"\U0001F600x", 2690286896u},  // a surrogate pair: three UTF-16 units
        {L"abcdefgh", 1674079654u},
        {L"abcdefgX", 607960781u},  // same first half, other value
    };
    for (const Case& c : cases)
        EXPECT_EQ(hashString(c.text), c.hash) << toNarrow(c.text);
}

TEST(Strings, Utf8AndUtf16Conversions) {
    const std::wstring text = L"a\u00FC\u20AC\U0001F600";
    // The four characters take 1, 2, 3 and 4 bytes in UTF-8. In UTF-16 the last one needs a pair,
    // hence five units below.
    EXPECT_EQ(toNarrow(text), "a\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80");
    EXPECT_EQ(toWide(toNarrow(text)), text);
    EXPECT_EQ(toUtf16(text).size(), 5u);
    EXPECT_EQ(utf16Length(text), 5u);
    EXPECT_EQ(fromUtf16(toUtf16(text)), text);
    // Lone surrogates keep their code unit through a round trip.
    std::u16string lone = {u'x', char16_t(0xD800), u'y', char16_t(0xDC01)};
    EXPECT_EQ(toUtf16(fromUtf16(lone)), lone);
    // Broken UTF-8 becomes replacement characters, never a crash.
    EXPECT_EQ(toWide("\xC3"), L"\uFFFD");
    EXPECT_EQ(toWide("a\xFF"
                     "b"),
              L"a\uFFFDb");
    // Each byte of the unfinished sequence gets its own replacement character.
    EXPECT_EQ(toWide("\xE2\x82"), L"\uFFFD\uFFFD");
    EXPECT_EQ(toWide(""), L"");
    EXPECT_EQ(toNarrow(L""), "");
}

TEST(CrtRandom, MatchesTheWindowsRuntimeSequence) {
    CrtRandom r(1);
    EXPECT_EQ(r.next(), 41);
    EXPECT_EQ(r.next(), 18467);
    EXPECT_EQ(r.next(), 6334);
    r.seed(12345);
    int first = r.next();
    CrtRandom again(12345);
    EXPECT_EQ(again.next(), first);
    for (int i = 0; i < 1000; ++i) {
        int v = r.next();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, CrtRandom::kRandMax);
    }
    // The free functions keep a generator per thread, seeded 1 by default.
    int other = 0;
    // A new thread has an untouched generator, so 41 proves the default seed. This thread's
    // generator may have been used already and is reseeded before its check.
    std::thread([&] { other = crtRand(); }).join();
    EXPECT_EQ(other, 41);
    crtSrand(1);
    EXPECT_EQ(crtRand(), 41);
}

#include "store/text_codec.h"

#include <gtest/gtest.h>
#include <random>
#include <stdexcept>

namespace aq {
namespace {

struct Example {
    std::string text, encoded;
};

TEST(TextCodec, EncodesKnownTexts) {
    const Example examples[] = {
        {"", ""},
        {"abc", "YWJj"},
        {"ab", "YWI"},
        {"给", "57uZ"},
        {"save_1001", "c2F2ZV8xMDAx"},
        {"é", "w6k"},
        {std::string("\0", 1), "AA"},
        {"{\"data\":1}", "eyJkYXRhIjoxfQ"},
        {"给水 1.0", "57uZ5rC0IDEuMA"},
        // Astral characters as two surrogates of three bytes each.
        {"😀", "7aC97biA"},
        {"a😀b", "Ye2gve24gGI"},
        // Bytes 0xfb/0xff give the two URL-safe letters.
        {"\xEF\xBF\xBF", "77-_"},
    };
    for (const auto& e : examples) {
        EXPECT_EQ(encodeText(e.text), e.encoded) << e.text;
        EXPECT_EQ(decodeText(e.encoded), e.text) << e.encoded;
    }
}

TEST(TextCodec, DecodeToleratesPaddingAndStrayCharacters) {
    EXPECT_EQ(decodeText("YWI"), "ab");
    EXPECT_EQ(decodeText("YWI="), "ab");
    EXPECT_EQ(decodeText("Y W\nI*"), "ab");
    EXPECT_EQ(decodeText("77+/"), "\xEF\xBF\xBF");  // standard alphabet still read
    // "=" ends its group; the next group is read on its own.
    EXPECT_EQ(decodeText("YQ==YWJj"), "aabc");
}

TEST(TextCodec, CarriageReturnLineFeedBecomesLineFeed) {
    EXPECT_EQ(decodeText(encodeText("a\r\nb\rc\n\r\n")), "a\nb\rc\n\n");
}

TEST(TextCodec, AstralCharacterUsesSixBytesNotFour) {
    std::string enc = encodeText("😀");
    // Six bytes make eight Base64 letters exactly; four would make six.
    EXPECT_EQ(enc.size(), 8u);
    EXPECT_EQ(decodeText(enc), "😀");
    // The same character stored as standard UTF-8 does not read back as it.
    EXPECT_NE(decodeText("8J-YgA"), "😀");
}

TEST(TextCodec, LoneSurrogateSurvivesARoundTrip) {
    // ED A0 80: a lone high surrogate in three bytes, as an old record may hold.
    std::string lone = decodeText("7aCA");
    EXPECT_EQ(lone, "\xED\xA0\x80");
    EXPECT_EQ(encodeText(lone), "7aCA");
}

TEST(TextCodec, TruncatedBytesDecodeWithoutOverrun) {
    // "57u" is the first two bytes of 给: the unit is read with zero bits.
    EXPECT_EQ(decodeText("57s"), "\xE7\xBB\x80");
    EXPECT_EQ(decodeText("w"), "");
}

TEST(TextCodec, RejectsMalformedUtf8) {
    for (std::string bad : {"\x80", "\xC3", "\xE7\xBB", "\xC0\xAF", "\xF4\x90\x80\x80", "\xFF"})
        EXPECT_THROW(encodeText(bad), std::invalid_argument) << bad.size();
}

TEST(TextCodec, RandomUnicodeRoundTrips) {
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> plane(0, 9);
    for (int n = 0; n < 500; ++n) {
        std::u32string cps;
        int len = n % 40;
        for (int i = 0; i < len; ++i) {
            char32_t cp;
            int p = plane(rng);
            if (p < 4) cp = std::uniform_int_distribution<char32_t>(1, 0x7F)(rng);
            else if (p < 6) cp = std::uniform_int_distribution<char32_t>(0x80, 0x7FF)(rng);
            else if (p < 8) cp = std::uniform_int_distribution<char32_t>(0x800, 0xD7FF)(rng);
            else cp = std::uniform_int_distribution<char32_t>(0x10000, 0x10FFFF)(rng);
            if (cp == '\r') cp = 'r';
            cps += cp;
        }
        std::string utf8;
        for (char32_t cp : cps) {
            if (cp < 0x80) utf8 += char(cp);
            else if (cp < 0x800) utf8 += {char(0xC0 | (cp >> 6)), char(0x80 | (cp & 63))};
            else if (cp < 0x10000)
                utf8 += {char(0xE0 | (cp >> 12)), char(0x80 | ((cp >> 6) & 63)), char(0x80 | (cp & 63))};
            else
                utf8 += {char(0xF0 | (cp >> 18)), char(0x80 | ((cp >> 12) & 63)), char(0x80 | ((cp >> 6) & 63)),
                         char(0x80 | (cp & 63))};
        }
        std::string enc = encodeText(utf8);
        EXPECT_EQ(enc.find_first_of("+/="), std::string::npos);
        ASSERT_EQ(decodeText(enc), utf8);
    }
}

}  // namespace
}  // namespace aq

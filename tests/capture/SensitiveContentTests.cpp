#include <gtest/gtest.h>

#include <random>
#include <string>

#include "capture/SensitiveContent.h"
#include "foundation/Regex.h"

namespace tamarind {
namespace {

const std::string kDecomposedE = "e\u0301";  // one character, three bytes
const std::string kValidCard = "4111111111111111";

std::string repeated(std::string_view unit, std::size_t times) {
    std::string out;
    for (std::size_t k = 0; k < times; ++k) out += unit;
    return out;
}

// '1' where the test holds for the text, '0' where not: one comparison shows every case.
template <class F> std::string verdicts(F holds, std::initializer_list<std::string> texts) {
    std::string out;
    for (const std::string& text : texts) out += holds(text) ? '1' : '0';
    return out;
}

// A key-shaped token of exactly `length` characters.
std::string token(std::string_view prefix, std::size_t length) {
    return std::string(prefix) + std::string(length - prefix.size(), 'a');
}

TEST(SensitiveDetection, TrimsThenIgnoresEmptyAndOverLongTexts) {
    EXPECT_EQ(detectSensitive(""), SensitiveVerdict::noSignal);
    EXPECT_EQ(detectSensitive(" \t\r\n\u00A0\u3000\u2028"), SensitiveVerdict::noSignal);
    // Trimming takes Unicode white space, so the padded token is still one 20-character key.
    EXPECT_EQ(detectSensitive("\u3000\n " + token("sk-", 20) + "\u00A0\t"), SensitiveVerdict::apiKey);

    // Exactly at the limit the text is examined, one character more and it is not, key or no key.
    const std::string key = token("sk-", 20);
    const std::string atLimit = key + " " + std::string(kMaxSensitiveScanCharacters - key.size() - 1, 'a');
    EXPECT_EQ(detectSensitive(atLimit), SensitiveVerdict::apiKey);
    EXPECT_EQ(detectSensitive(atLimit + "a"), SensitiveVerdict::noSignal);
    EXPECT_EQ(detectSensitive("a" + atLimit), SensitiveVerdict::noSignal);
    // White space at the ends does not count towards the limit.
    EXPECT_EQ(detectSensitive("  \n" + atLimit + "\n\n "), SensitiveVerdict::apiKey);

    // The limit is in characters: this text is 200,000 bytes but 100,000 characters.
    const std::string wide = key + " " + repeated(kDecomposedE, kMaxSensitiveScanCharacters - key.size() - 1);
    EXPECT_EQ(detectSensitive(wide), SensitiveVerdict::apiKey);
    EXPECT_EQ(detectSensitive(wide + kDecomposedE), SensitiveVerdict::noSignal);
}

// Long texts are taken apart in pieces; the count and the tokens must not depend on where the
// pieces end, whatever the characters there.
TEST(SensitiveDetection, CountsEveryKindOfCharacterAlikeThroughALongText) {
    const std::string key = token("sk-", 20);
    // Two-character units bring ASCII and non-ASCII next to each other.
    const std::pair<std::string, std::size_t> units[] = {
        {"a", 1},
        {kDecomposedE, 1},
        {"a\u0301\u0302\u0303", 1},
        {"\r\n", 1},
        {"\U0001F1EB\U0001F1F7", 1},
        {"\U0001F468\u200D\U0001F469\u200D\U0001F467", 1},
        {"\u1112\u1161\u11AB", 1},
        {"x" + kDecomposedE, 2},
        {"\u06001", 1},
    };
    for (const auto& [unit, length] : units) {
        // The key, a blank, the units, and an "x" so that white-space units are not trimmed away.
        const std::string body = key + " " + repeated(unit, (kMaxSensitiveScanCharacters - key.size() - 2) / length);
        EXPECT_EQ(detectSensitive(body + "x"), SensitiveVerdict::apiKey) << unit;
        EXPECT_EQ(detectSensitive(body + "xx"), SensitiveVerdict::noSignal) << unit;
    }
    // Runs of flags cut after an odd or an even number of regional indicators must still pair them
    // from the start.
    const std::string flag = "\U0001F1EB\U0001F1F7";
    for (std::size_t shift : {0, 3, 4, 7}) {
        const std::string body =
            key + " " + std::string(shift, 'x') + repeated(flag, kMaxSensitiveScanCharacters - key.size() - 1 - shift);
        EXPECT_EQ(detectSensitive(body), SensitiveVerdict::apiKey) << shift;
        EXPECT_EQ(detectSensitive(body + flag), SensitiveVerdict::noSignal) << shift;
        EXPECT_TRUE(containsKnownKeyPrefix(body + " AIza" + repeated(flag, 26))) << shift;
        EXPECT_FALSE(containsKnownKeyPrefix(body.substr(key.size()) + " AIza" + repeated(flag, 25))) << shift;
    }

    // One character larger than a piece.
    const std::string huge = "a" + repeated("\u0301", 40000);
    EXPECT_TRUE(containsKnownKeyPrefix("sk-" + huge + std::string(16, 'b')));
    EXPECT_FALSE(containsKnownKeyPrefix("sk-" + huge + std::string(15, 'b')));
    EXPECT_EQ(detectSensitive(huge + huge + " " + key), SensitiveVerdict::apiKey);

    // A key at every offset around the first piece's end.
    for (std::size_t filler = 65500; filler < 65560; ++filler) {
        const std::string before(filler, 'x');
        EXPECT_TRUE(containsKnownKeyPrefix(before + " " + key)) << filler;
        EXPECT_TRUE(containsKnownKeyPrefix(before + "\u3000" + "sk-" + repeated(kDecomposedE, 17))) << filler;
        EXPECT_FALSE(containsKnownKeyPrefix(before + " " + token("sk-", 19))) << filler;
        EXPECT_FALSE(containsKnownKeyPrefix(before + " " + "sk-" + repeated(kDecomposedE, 16))) << filler;
        EXPECT_FALSE(containsKnownKeyPrefix(before + " sk-\u0301" + std::string(20, 'a'))) << filler;
    }
}

TEST(SensitiveDetection, ChecksKeysThenTokensThenCardsThenPasswords) {
    const std::string key = token("ghp_", 24);
    const std::string webToken = "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.c2lnbmF0dXJl";
    const std::string card = "4111 1111 1111 1111";
    const std::string password = "Tr0ub4dor&3x";
    EXPECT_EQ(detectSensitive(card + " " + webToken + " " + key), SensitiveVerdict::apiKey);
    EXPECT_EQ(detectSensitive(card + " " + webToken), SensitiveVerdict::webToken);
    EXPECT_EQ(detectSensitive("card " + card + " expires 12/29"), SensitiveVerdict::cardNumber);
    EXPECT_EQ(detectSensitive(password), SensitiveVerdict::passwordLike);
    EXPECT_EQ(detectSensitive(" " + password + "\n"), SensitiveVerdict::passwordLike);
    EXPECT_EQ(detectSensitive("Meeting moved to 3pm, see you there."), SensitiveVerdict::noSignal);
    EXPECT_EQ(detectSensitive("4111 1111 1111 1112"), SensitiveVerdict::noSignal);
    // Too short for a key, but still shaped like a password.
    EXPECT_EQ(detectSensitive("sk-Ab1Ab1Ab1Ab1Ab1A"), SensitiveVerdict::passwordLike);
}

TEST(SensitiveKeyPrefix, EachPrefixNeedsItsMinimumLengthIncludingThePrefix) {
    const std::pair<std::string_view, std::size_t> rows[] = {
        {"sk-", 20},  {"pk_live", 20}, {"sk_live", 20}, {"ghp_", 20},  {"gho_", 20}, {"github_pat_", 30},
        {"AKIA", 20}, {"ASIA", 20},    {"xoxb-", 20},   {"xoxp-", 20}, {"AIza", 30},
    };
    for (const auto& [prefix, minimum] : rows) {
        EXPECT_EQ(verdicts(containsKnownKeyPrefix,
                           {token(prefix, minimum - 1), token(prefix, minimum), token(prefix, minimum + 40)}),
                  "011")
            << prefix;
        EXPECT_EQ(detectSensitive(token(prefix, minimum)), SensitiveVerdict::apiKey) << prefix;
    }
    // github_pat_ begins with neither gho_ nor ghp_, so its own, longer minimum applies.
    EXPECT_EQ(verdicts(containsKnownKeyPrefix, {token("github_pat_", 25), "", " \n\t "}), "000");
}

// Lengths in characters, and marks on "sk-", are tried through a long text above.
TEST(SensitiveKeyPrefix, LooksAtEveryWhiteSpaceSeparatedTokenByItsCharacters) {
    const std::string key = token("sk-", 20);
    // Any white space separates, a space that takes a combining mark too.
    EXPECT_EQ(verdicts(containsKnownKeyPrefix, {"the staging key is " + key + " until Friday", "first line\n" + key,
                                                "no-break\u00A0" + key, "line separator\u2028" + key,
                                                "word \u0301" + key}),
              "11111");
    // The prefix must open the token: glued to other text (U+200B is no white space) it does not
    // count. It is case-sensitive and exact: the Kelvin sign is not K, and a mark on the prefix's
    // last letter makes it another character.
    EXPECT_EQ(verdicts(containsKnownKeyPrefix, {"OPENAI_KEY=" + key, "\"" + key + "\"", "a\u200B" + key,
                                                token("SK-", 20), token("akia", 20), token("Aiza", 30),
                                                "\u212AKIA" + std::string(20, 'B'),
                                                "AKI" + std::string("A\u0301") + std::string(20, 'B')}),
              "00000000");
}

// Lengths, dots, blanks and non-ASCII letters are tried against the expression below.
TEST(SensitiveWebToken, FindsThreeDottedPartsStartingWithEyJ) {
    auto isToken = [](const std::string& text) { return detectSensitive(text) == SensitiveVerdict::webToken; };
    EXPECT_TRUE(isToken("Authorization: Bearer eyJhbGciOiJ9.JIUzI1NiJ9.sig and more"));
    EXPECT_TRUE(isToken("xyzeyJabcdefgh.ijklmnop."));  // unanchored: the header need not start a word
    EXPECT_TRUE(isToken("eyJabc.eyJabcdefgh.ijklmnop."));  // a short first try does not hide a later token
    EXPECT_FALSE(isToken("EYJabcdefgh.ijklmnop."));
    EXPECT_FALSE(isToken("eyjabcdefgh.ijklmnop."));

    // A long run of headers with no dot after them, then a real token at the very end.
    EXPECT_TRUE(isToken(repeated("eyJ", 20000) + " eyJabcdefgh.ijklmnop."));
    EXPECT_TRUE(isToken(repeated("eyJ", 20000) + ".ijklmnop."));
    EXPECT_FALSE(isToken(repeated("eyJ", 20000) + ".ijklmno."));
}

// Against the expression itself, on short texts where its backtracking is harmless.
TEST(SensitiveWebToken, AgreesWithTheExpressionOnRandomTexts) {
    auto expression = Regex::compile("eyJ[A-Za-z0-9_-]{8,}\\.[A-Za-z0-9_-]{8,}\\.[A-Za-z0-9_-]*");
    ASSERT_TRUE(expression);
    // No digits (no cards) and no letters of any key prefix.
    const std::string_view pieces[] = {"e", "y", "J", "eyJ", "eyJ", ".", ".", "a", "b", "_", "-", " ", "\u00E9", "xx"};
    std::mt19937 random(20240611);
    int found = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        const int length = std::uniform_int_distribution<int>(0, 40)(random);
        for (int k = 0; k < length; ++k)
            text += pieces[std::uniform_int_distribution<std::size_t>(0, std::size(pieces) - 1)(random)];
        const bool expected = expression->containsMatch(text);
        found += expected;
        ASSERT_EQ(detectSensitive(text) == SensitiveVerdict::webToken, expected) << text;
    }
    EXPECT_GT(found, 50) << found;  // the alphabet does produce tokens
}

// Separators, neighbouring digits and letters, and other scripts' digits are tried against the
// expression below; these are the lengths at and past its ends (13 and 19 digits pass; 20 digits
// are one match turned down, though the first 16 would pass; 12 are too few however they check
// out), and a failing number before a passing one.
TEST(SensitiveCard, FindsLuhnValidNumbersInTheirUsualShapes) {
    EXPECT_EQ(verdicts(containsValidCardNumber,
                       {"Card: 4111 1111 1111 1111, exp 04/28", "4111 1111-11111111", "4222222222222",
                        "6011 0000 0000 0000 001", "4111 1111 1111 1112 or 4111 1111 1111 1111", "0000 0000 0000 0"}),
              "111111");
    EXPECT_EQ(verdicts(containsValidCardNumber, {"4111111111111112", "41111111111111110000", "0000 0000 0000",
                                                 "41 11 11 11 11 11 11 11", ""}),
              "00000");
}

// Against the expression run over the whole text, as the rule reads.
TEST(SensitiveCard, AgreesWithTheExpressionOverTheWholeTextOnRandomTexts) {
    auto expression = Regex::compile("(?<![0-9])(?:[0-9]{4}[ -]?){3,4}[0-9]{1,4}(?![0-9])");
    ASSERT_TRUE(expression);
    auto expected = [&](const std::string& text) {
        for (const RegexMatch& match : expression->allMatches(text)) {
            std::string digits;
            for (char c : match.text(text))
                if (c >= '0' && c <= '9') digits += c;
            if (digits.size() >= 13 && digits.size() <= 19 && passesLuhn(digits)) return true;
        }
        return false;
    };
    const std::string_view pieces[] = {"4111", "1111", "1111", "11",     "0",  "5",     " ",
                                       " ",    "-",    "x",    "\u00E9", "\n", "\u0663"};
    std::mt19937 random(7);
    int found = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        const int length = std::uniform_int_distribution<int>(0, 24)(random);
        for (int k = 0; k < length; ++k)
            text += pieces[std::uniform_int_distribution<std::size_t>(0, std::size(pieces) - 1)(random)];
        const bool wanted = expected(text);
        found += wanted;
        ASSERT_EQ(containsValidCardNumber(text), wanted) << text;
    }
    EXPECT_GT(found, 50) << found;
}

TEST(SensitiveLuhn, SumsDoubledAlternateDigitsFromTheRight) {
    // 5 doubled is 10, less 9 is 1, with 9 makes 10; 9 doubled is 18, less 9 is 9; the rightmost
    // digit is never doubled.
    EXPECT_EQ(verdicts(passesLuhn, {"79927398713", kValidCard, "0", "59", "91", "18"}), "111111");
    EXPECT_EQ(verdicts(passesLuhn, {"79927398710", "95", "81", "", "7992 7398 713", "79927398713a", "-79927398713"}),
              "0000000");
    // Numbers in other scripts and forms count by their value: Arabic-Indic, fullwidth, Latin and
    // Devanagari mixed, circled, and Roman four and two (8 + 2).
    EXPECT_EQ(verdicts(passesLuhn, {"\u0667\u0669\u0669\u0662\u0667\u0663\u0669\u0668\u0667\u0661\u0663",
                                    "\uFF17\uFF19\uFF19\uFF12\uFF17\uFF13\uFF19\uFF18\uFF17\uFF11\uFF13",
                                    "7992739\u096E\u096D\u0967\u0969",
                                    "\u2466\u2468\u2468\u2461\u2466\u2462\u2468\u2467\u2466\u2460\u2462",
                                    "\u2163\u2161"}),
              "11111");
    // Numbers that are not one digit fail like letters: Roman twelve, one half, keycap zero, a mark.
    EXPECT_EQ(verdicts(passesLuhn, {"\u0667\u0669\u0669\u0662\u0667\u0663\u0669\u0668\u0667\u0661\u0660",
                                    "\u216B", "\u00BD1", "0\u20E3", "0\u0301"}),
              "00000");
}

TEST(SensitivePassword, NeedsThreeKindsOfCharacterEnoughNonLettersAndTwelveTo128Characters) {
    // Lowercase, number and other; 2 of 12 not letters; 3 of 20 is 15% exactly; 12 and 128 long.
    EXPECT_EQ(verdicts(looksLikePassword, {"Tr0ub4dor&3x", "abcdefghij1!", "abcdefGHIJ12", "abcdefghGHIJKLMNO123",
                                           "Ab1!Ab1!Ab1!", repeated("Ab1!", 32)}),
              "111111");
    // Uppercase and others only; 19 lowercase letters; 1 of 12 and 2 of 20 not letters; numbers and
    // others only; 11 and 129 long.
    EXPECT_EQ(verdicts(looksLikePassword, {"ABCDEFGHIJ!!", "abcdefghijklmnopqrs", "abcdefGHIJK1",
                                           "abcdefghGHIJKLMNOP12", "1234567890!!", "Ab1!Ab1!Ab1",
                                           repeated("Ab1!", 32) + "A", ""}),
              "00000000");
}

TEST(SensitivePassword, TurnsDownSpacesAddressesAndLinks) {
    // Not trimmed here; an address or a link with a scheme is no password.
    EXPECT_EQ(verdicts(looksLikePassword, {"Tr0ub4dor &3x", "Tr0ub4dor\u00A0&3x", "Tr0ub4dor\u3000&3x",
                                           " Tr0ub4dor&3x", "Tr0ub4dor&3x\n", "Ann.Lee+tag@Example.org",
                                           "J0hn.Smith99@mail.example.com", "https://example.com/a?B=1&c=2",
                                           "ftp://Files.example.org/x1"}),
              "000000000");
    // Not an address after all, and without the scheme it is just a token.
    EXPECT_EQ(verdicts(looksLikePassword, {"J0hn.Smith99@mail.example.c0m", "J0hn.Smith99@@mail.example.com",
                                           "example.com/a?B=1&c=2"}),
              "111");
    EXPECT_EQ(detectSensitive("J0hn.Smith99@mail.example.com"), SensitiveVerdict::noSignal);
    EXPECT_EQ(detectSensitive("https://example.com/search?Q=1&page=2"), SensitiveVerdict::noSignal);
}

TEST(SensitivePassword, CountsAndClassifiesWholeCharactersInAnyScript) {
    // Lengths in characters: 11 in 18 code points, then 12; 128 in many more bytes, then 129.
    EXPECT_EQ(verdicts(looksLikePassword, {"Ab1!" + repeated(kDecomposedE, 7), "Ab1!" + repeated(kDecomposedE, 8),
                                           repeated("A" + kDecomposedE + "1!", 32),
                                           repeated("A" + kDecomposedE + "1!", 32) + kDecomposedE}),
              "0110");
    // Cyrillic capital and small; Greek with others; a decomposed capital as the only uppercase;
    // "§" is other; "ª" is lowercase by its property though it has no uppercase; ill-formed bytes
    // read as U+FFFD, an "other".
    EXPECT_EQ(verdicts(looksLikePassword, {"\u041F\u0430\u0440\u043E\u043B\u044C2024!xyz",
                                           "\u0394\u03B5\u03BB\u03C4\u03B1\u03B1\u03B1\u03B1\u03B1\u03B1##",
                                           "E\u0301abcdefghi12", "abcdefghij1\u00A7", "ABCDEFGHI12\u00AA",
                                           "abcdefghij1\xFF"}),
              "111111");
    // Han and Arabic letters have no case; "½" is a number, so there is no "other"; a titlecase "ǅ"
    // is neither lowercase nor uppercase.
    EXPECT_EQ(verdicts(looksLikePassword, {"\u5BC6\u7801\u5BC6\u7801\u5BC6\u7801\u5BC6\u7801\u5BC6\u7801!1",
                                           "\u0643\u0644\u0645\u0629\u0627\u0644\u0633\u0631\u0627\u0644\u0633!1",
                                           "abcdefghij1\u00BD",
                                           "\u01C5\u01C5\u01C5\u01C5\u01C5\u01C5\u01C5\u01C5\u01C5\u01C51!"}),
              "0000");
}

}  // namespace
}  // namespace tamarind

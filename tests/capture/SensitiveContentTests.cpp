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

// A key-shaped token of exactly `length` characters.
std::string token(std::string_view prefix, std::size_t length) {
    return std::string(prefix) + std::string(length - prefix.size(), 'a');
}

TEST(SensitiveHandling, AnythingButAStoredNameReadsAsBlurred) {
    EXPECT_EQ(sensitiveHandlingFromRawValue("storeNormally"), SensitiveHandling::storeNormally);
    for (std::string_view unknown : {"", "Skip", "skip ", "blurred", "storeblurred", "never"})
        EXPECT_EQ(sensitiveHandlingFromRawValue(unknown), SensitiveHandling::storeBlurred) << unknown;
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
        EXPECT_FALSE(containsKnownKeyPrefix(token(prefix, minimum - 1))) << prefix;
        EXPECT_TRUE(containsKnownKeyPrefix(token(prefix, minimum))) << prefix;
        EXPECT_TRUE(containsKnownKeyPrefix(token(prefix, minimum + 40))) << prefix;
        EXPECT_EQ(detectSensitive(token(prefix, minimum)), SensitiveVerdict::apiKey) << prefix;
    }
    // github_pat_ begins with neither gho_ nor ghp_, so its own, longer minimum applies.
    EXPECT_FALSE(containsKnownKeyPrefix(token("github_pat_", 25)));
    EXPECT_FALSE(containsKnownKeyPrefix(""));
    EXPECT_FALSE(containsKnownKeyPrefix(" \n\t "));
}

TEST(SensitiveKeyPrefix, LooksAtEveryWhiteSpaceSeparatedTokenByItsCharacters) {
    const std::string key = token("sk-", 20);
    EXPECT_TRUE(containsKnownKeyPrefix("the staging key is " + key + " until Friday"));
    EXPECT_TRUE(containsKnownKeyPrefix("first line\n" + key));
    EXPECT_TRUE(containsKnownKeyPrefix("tab\t" + key + "\r\nnext"));
    EXPECT_TRUE(containsKnownKeyPrefix("no-break\u00A0" + key));
    EXPECT_TRUE(containsKnownKeyPrefix("ideographic\u3000" + key));
    EXPECT_TRUE(containsKnownKeyPrefix("line separator\u2028" + key));

    // The prefix must open the token: glued to other text it does not count.
    EXPECT_FALSE(containsKnownKeyPrefix("OPENAI_KEY=" + key));
    EXPECT_FALSE(containsKnownKeyPrefix("x" + key));
    EXPECT_FALSE(containsKnownKeyPrefix("\"" + key + "\""));
    // U+200B is not white space, so it glues too.
    EXPECT_FALSE(containsKnownKeyPrefix("a\u200B" + key));

    // Case-sensitive and exact.
    EXPECT_FALSE(containsKnownKeyPrefix(token("SK-", 20)));
    EXPECT_FALSE(containsKnownKeyPrefix(token("akia", 20)));
    EXPECT_FALSE(containsKnownKeyPrefix(token("Aiza", 30)));
    EXPECT_FALSE(containsKnownKeyPrefix("\u212AKIA" + std::string(20, 'B')));  // KELVIN SIGN is not K
    // A mark on the prefix's last letter makes it another character.
    EXPECT_FALSE(containsKnownKeyPrefix("sk-\u0301" + std::string(20, 'a')));
    EXPECT_FALSE(containsKnownKeyPrefix("AKI" + std::string("A\u0301") + std::string(20, 'B')));

    // Lengths are characters, not bytes: 19 characters in 51 bytes, then 20.
    EXPECT_FALSE(containsKnownKeyPrefix("sk-" + repeated(kDecomposedE, 16)));
    EXPECT_TRUE(containsKnownKeyPrefix("sk-" + repeated(kDecomposedE, 17)));
    EXPECT_FALSE(containsKnownKeyPrefix("AIza" + repeated("\U0001F1EB\U0001F1F7", 25)));  // 29 characters
    EXPECT_TRUE(containsKnownKeyPrefix("AIza" + repeated("\U0001F1EB\U0001F1F7", 26)));
    // A space that takes a combining mark is still a separator, mark and all.
    EXPECT_TRUE(containsKnownKeyPrefix("word \u0301" + key));
}

TEST(SensitiveWebToken, FindsThreeDottedPartsStartingWithEyJ) {
    auto isToken = [](const std::string& text) { return detectSensitive(text) == SensitiveVerdict::webToken; };
    EXPECT_TRUE(isToken("eyJabcdefgh.ijklmnop."));  // third part may be empty
    EXPECT_TRUE(isToken("eyJabcdefgh.ijklmnop.qr-_stuv"));
    EXPECT_TRUE(isToken("Authorization: Bearer eyJhbGciOiJ9.JIUzI1NiJ9.sig and more"));
    EXPECT_TRUE(isToken("xyzeyJabcdefgh.ijklmnop."));  // unanchored: the header need not start a word
    EXPECT_TRUE(isToken("eyJeyJeyJeyJ.12345678."));
    EXPECT_TRUE(isToken("eyJabc.eyJabcdefgh.ijklmnop."));  // a short first try does not hide a later token

    EXPECT_FALSE(isToken("eyJabcdefg.ijklmnop."));  // 7 after eyJ
    EXPECT_FALSE(isToken("eyJabcdefgh.ijklmno."));  // 7 in the middle
    EXPECT_FALSE(isToken("eyJabcdefgh.ijklmnop"));  // no second dot
    EXPECT_FALSE(isToken("eyJabcdefgh..ijklmnop."));
    EXPECT_FALSE(isToken("EYJabcdefgh.ijklmnop."));
    EXPECT_FALSE(isToken("eyjabcdefgh.ijklmnop."));
    EXPECT_FALSE(isToken("eyJabcd\u00E9fgh.ijklmnop."));  // only ASCII letters belong to a part
    EXPECT_FALSE(isToken("eyJabcdefgh.ijkl mnop."));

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

TEST(SensitiveCard, FindsLuhnValidNumbersInTheirUsualShapes) {
    EXPECT_TRUE(containsValidCardNumber(kValidCard));
    EXPECT_TRUE(containsValidCardNumber("4111 1111 1111 1111"));
    EXPECT_TRUE(containsValidCardNumber("4111-1111-1111-1111"));
    EXPECT_TRUE(containsValidCardNumber("4111 1111-11111111"));
    EXPECT_TRUE(containsValidCardNumber("Card: 4111 1111 1111 1111, exp 04/28"));
    EXPECT_TRUE(containsValidCardNumber("x4111111111111111x"));       // letters do not block a match
    EXPECT_TRUE(containsValidCardNumber("4222222222222"));            // 13 digits
    EXPECT_TRUE(containsValidCardNumber("6011 0000 0000 0000 001"));  // 19 digits
    // The first number fails, the second passes.
    EXPECT_TRUE(containsValidCardNumber("4111 1111 1111 1112 or 4111 1111 1111 1111"));

    EXPECT_FALSE(containsValidCardNumber("4111 1111 1111 1112"));  // last digit changed
    EXPECT_FALSE(containsValidCardNumber("4111111111111112"));
    // 20 digits are taken as one match and turned down, though the first 16 would pass.
    EXPECT_FALSE(containsValidCardNumber("41111111111111110000"));
    EXPECT_FALSE(containsValidCardNumber("4111 1111 1111 1111 0000"));
    // Twelve digits are too few, however they check out.
    EXPECT_FALSE(containsValidCardNumber("0000 0000 0000"));
    EXPECT_TRUE(containsValidCardNumber("0000 0000 0000 0"));
    // A further digit on either side takes the run out of the expression's shape.
    EXPECT_FALSE(containsValidCardNumber("54111 1111 1111 1111"));
    EXPECT_FALSE(containsValidCardNumber("4111 1111 1111 11117"));
    EXPECT_FALSE(containsValidCardNumber("54111111111111111"));
    // Only single blanks or hyphens between groups of four, and only ASCII digits.
    EXPECT_FALSE(containsValidCardNumber("4111  1111  1111  1111"));
    EXPECT_FALSE(containsValidCardNumber("4111\t1111\t1111\t1111"));
    EXPECT_FALSE(containsValidCardNumber("41 11 11 11 11 11 11 11"));
    EXPECT_FALSE(
        containsValidCardNumber("\u0664\u0661\u0661\u0661\u0661\u0661\u0661\u0661\u0661\u0661\u0661\u0661"
                                "\u0661\u0661\u0661\u0661"));
    EXPECT_FALSE(containsValidCardNumber(""));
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
    EXPECT_TRUE(passesLuhn("79927398713"));
    EXPECT_FALSE(passesLuhn("79927398710"));
    EXPECT_TRUE(passesLuhn(kValidCard));
    EXPECT_TRUE(passesLuhn("0"));
    EXPECT_TRUE(passesLuhn("59"));  // 5 doubled is 10, less 9 is 1; with 9 makes 10
    EXPECT_TRUE(passesLuhn("91"));  // 9 doubled is 18, less 9 is 9
    EXPECT_FALSE(passesLuhn("95"));
    EXPECT_TRUE(passesLuhn("18"));  // the rightmost digit is never doubled
    EXPECT_FALSE(passesLuhn("81"));

    EXPECT_FALSE(passesLuhn(""));
    EXPECT_FALSE(passesLuhn("7992 7398 713"));
    EXPECT_FALSE(passesLuhn("79927398713a"));
    EXPECT_FALSE(passesLuhn("-79927398713"));

    // Numbers in other scripts and forms count by their value.
    EXPECT_TRUE(passesLuhn("\u0667\u0669\u0669\u0662\u0667\u0663\u0669\u0668\u0667\u0661\u0663"));  // Arabic-Indic
    EXPECT_FALSE(passesLuhn("\u0667\u0669\u0669\u0662\u0667\u0663\u0669\u0668\u0667\u0661\u0660"));
    EXPECT_TRUE(passesLuhn("\uFF17\uFF19\uFF19\uFF12\uFF17\uFF13\uFF19\uFF18\uFF17\uFF11\uFF13"));  // fullwidth
    EXPECT_TRUE(passesLuhn("7992739\u096E\u096D\u0967\u0969"));  // Latin and Devanagari mixed
    EXPECT_TRUE(passesLuhn("\u2466\u2468\u2468\u2461\u2466\u2462\u2468\u2467\u2466\u2460\u2462"));  // circled
    EXPECT_TRUE(passesLuhn("\u2163\u2161"));  // Roman four and two: 8 + 2
    // Numbers that are not one digit fail like letters.
    EXPECT_FALSE(passesLuhn("\u216B"));   // Roman twelve
    EXPECT_FALSE(passesLuhn("\u00BD1"));  // one half
    EXPECT_FALSE(passesLuhn("0\u20E3"));  // keycap zero, two code points
    EXPECT_FALSE(passesLuhn("0\u0301"));
}

TEST(SensitivePassword, NeedsThreeKindsOfCharacterAndEnoughNonLetters) {
    EXPECT_TRUE(looksLikePassword("Tr0ub4dor&3x"));
    EXPECT_TRUE(looksLikePassword("Correct-Horse-9-Battery"));
    EXPECT_TRUE(looksLikePassword("abcdefghij1!"));           // lowercase, number, other
    EXPECT_FALSE(looksLikePassword("ABCDEFGHIJ!!"));          // uppercase and others only
    EXPECT_FALSE(looksLikePassword("abcdefghijklmnopqrs"));   // 19 lowercase letters
    EXPECT_FALSE(looksLikePassword("abcdefGHIJK1"));          // 1 of 12 is not a letter, under 15%
    EXPECT_TRUE(looksLikePassword("abcdefGHIJ12"));           // 2 of 12
    EXPECT_TRUE(looksLikePassword("abcdefghGHIJKLMNO123"));   // 3 of 20 is 15% exactly
    EXPECT_FALSE(looksLikePassword("abcdefghGHIJKLMNOP12"));  // 2 of 20
    EXPECT_FALSE(looksLikePassword("1234567890!!"));          // numbers and others only
    EXPECT_FALSE(looksLikePassword("Ab1!Ab1!Ab1"));           // 11 characters
    EXPECT_TRUE(looksLikePassword("Ab1!Ab1!Ab1!"));
    EXPECT_TRUE(looksLikePassword(repeated("Ab1!", 32)));  // 128
    EXPECT_FALSE(looksLikePassword(repeated("Ab1!", 32) + "A"));
    EXPECT_FALSE(looksLikePassword(""));
}

TEST(SensitivePassword, TurnsDownSpacesAddressesAndLinks) {
    EXPECT_FALSE(looksLikePassword("Tr0ub4dor &3x"));
    EXPECT_FALSE(looksLikePassword("Tr0ub4dor\u00A0&3x"));
    EXPECT_FALSE(looksLikePassword("Tr0ub4dor\u3000&3x"));
    EXPECT_FALSE(looksLikePassword(" Tr0ub4dor&3x"));  // not trimmed here
    EXPECT_FALSE(looksLikePassword("Tr0ub4dor&3x\n"));

    EXPECT_FALSE(looksLikePassword("Ann.Lee+tag@Example.org"));
    EXPECT_FALSE(looksLikePassword("J0hn.Smith99@mail.example.com"));
    EXPECT_EQ(detectSensitive("J0hn.Smith99@mail.example.com"), SensitiveVerdict::noSignal);
    EXPECT_TRUE(looksLikePassword("J0hn.Smith99@mail.example.c0m"));  // not an address after all
    EXPECT_TRUE(looksLikePassword("J0hn.Smith99@@mail.example.com"));

    EXPECT_FALSE(looksLikePassword("https://example.com/a?B=1&c=2"));
    EXPECT_FALSE(looksLikePassword("ftp://Files.example.org/x1"));
    EXPECT_EQ(detectSensitive("https://example.com/search?Q=1&page=2"), SensitiveVerdict::noSignal);
    EXPECT_TRUE(looksLikePassword("example.com/a?B=1&c=2"));  // without the scheme it is just a token
}

TEST(SensitivePassword, CountsAndClassifiesWholeCharactersInAnyScript) {
    // 11 characters in 18 code points: too short.
    EXPECT_FALSE(looksLikePassword("Ab1!" + repeated(kDecomposedE, 7)));
    EXPECT_TRUE(looksLikePassword("Ab1!" + repeated(kDecomposedE, 8)));
    // 128 characters in many more bytes, then 129.
    EXPECT_TRUE(looksLikePassword(repeated("A" + kDecomposedE + "1!", 32)));
    EXPECT_FALSE(looksLikePassword(repeated("A" + kDecomposedE + "1!", 32) + kDecomposedE));

    EXPECT_TRUE(looksLikePassword("\u041F\u0430\u0440\u043E\u043B\u044C2024!xyz"));  // Cyrillic capital and small
    EXPECT_TRUE(looksLikePassword("\u0394\u03B5\u03BB\u03C4\u03B1\u03B1\u03B1\u03B1\u03B1\u03B1##"));  // Greek, others
    EXPECT_TRUE(looksLikePassword("E\u0301abcdefghi12"));  // the decomposed capital is the only uppercase
    // Not every letter has case: Han and Arabic letters fill no case class.
    EXPECT_FALSE(looksLikePassword("\u5BC6\u7801\u5BC6\u7801\u5BC6\u7801\u5BC6\u7801\u5BC6\u7801!1"));
    EXPECT_FALSE(looksLikePassword("\u0643\u0644\u0645\u0629\u0627\u0644\u0633\u0631\u0627\u0644\u0633!1"));
    // Numbers are any numeric character: here "½" is a number, so there is no "other".
    EXPECT_FALSE(looksLikePassword("abcdefghij1\u00BD"));
    EXPECT_TRUE(looksLikePassword("abcdefghij1\u00A7"));  // "§" is other
    // "ª" is lowercase by its property though no uppercase exists for it.
    EXPECT_TRUE(looksLikePassword("ABCDEFGHI12\u00AA"));
    // A titlecase "ǅ" is neither lowercase nor uppercase.
    EXPECT_FALSE(looksLikePassword("\u01C5\u01C5\u01C5\u01C5\u01C5\u01C5\u01C5\u01C5\u01C5\u01C51!"));
    // Ill-formed bytes read as U+FFFD, an "other" character, and never crash.
    EXPECT_TRUE(looksLikePassword("abcdefghij1\xFF"));
}

}  // namespace
}  // namespace tamarind

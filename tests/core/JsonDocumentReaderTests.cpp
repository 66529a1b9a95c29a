/*
 * Tests the guard in front of JUCE's JSON parser. A text is first screened for size, nesting depth
 * and number length, then its surrogate pairs are joined, and what passes goes to JUCE, whose own
 * errors come back through the same result. Any failure tested for its value leaves the caller's
 * var void. The last tests take the same path through files and through SettingsManager, to show
 * that what was saved reads back unchanged.
 */
#include <gtest/gtest.h>

#include "core/JsonDocumentReader.h"
#include "core/SettingsManager.h"

using zu::JsonDocumentReader;

namespace
{
juce::String repeatedJson (const char* text, int times)
{
    return juce::String::repeatedString (text, times);
}

// Only brackets, with nothing inside: a depth of 3 gives [[[]]].
juce::String nestedJson (int depth)
{
    return repeatedJson ("[", depth) + repeatedJson ("]", depth);
}
} // namespace

// Brackets inside a string do not count towards the depth, in double or single quotes, and an
// escaped quote does not end the string. Digits inside a string do not count as a number either.
TEST (JsonDocumentReader, ScreensDepthSizeAndNumbersBeforeJuceParses)
{
    struct Case
    {
        juce::String text;
        // True means only that the screen lets the text through, not that it is valid JSON: an
        // empty text and an unterminated string pass here and are left to JUCE.
        bool accepted;
    };
    // Depth 64 passes and 65 fails, for arrays and objects alike. The whole part of a number may
    // have 18 digits but not 19, with or without a minus: 18 digits always fit a signed 64-bit
    // integer, whose largest value has 19. Digits after the point are not limited. An exponent may
    // have 9 digits but not 10, and a minus must be followed by a digit, after spaces if need be.
    const Case cases[] = {
        { "{ \"a\": [1, 2.5, -3e-7, true, null, \"x\"] }", true },
        { nestedJson (64), true },
        { nestedJson (65), false },
        { repeatedJson ("{\"a\":", 65) + "1" + repeatedJson ("}", 65), false },
        { repeatedJson ("[", 60000) + repeatedJson ("]", 60000), false },
        { "[\"" + repeatedJson ("[", 100) + "\"]", true },
        { "['" + repeatedJson ("{", 100) + "']", true },
        { "[\"\\\"" + repeatedJson ("[", 100) + "\"]", true },
        { "[123456789012345678]", true },
        { "[1234567890123456789]", false },
        { "[-1234567890123456789]", false },
        { "[- 1234567890123456789]", false },
        { "[- 12, -3]", true },
        { "[-x123456789012345678]", false },
        { "[-]", false },
        { "[-", false },
        { "[99999999999999999999999999999.5]", false },
        { "[0.12345678901234567890123456789]", true },
        { "[1e123456789]", true },
        { "[1e9999999999]", false },
        { "[1E-9999999999]", false },
        { "[\"12345678901234567890123\"]", true },
        { "", true },
        { "[\"unterminated", true },
        { "{ \"a\": \"ends in an escape\\", true },
        { "['x\\'", true },
    };
    // The message is cut to 80 characters because one of the texts is 120000 characters long.
    for (const auto& c : cases)
        EXPECT_EQ (JsonDocumentReader::screen (c.text).wasOk(), c.accepted) << c.text.substring (0, 80);
}

TEST (JsonDocumentReader, ParsesWhatPassesAndLeavesVoidOnFailure)
{
    juce::var result;
    ASSERT_TRUE (JsonDocumentReader::parse ("{ \"n\": 123456789012345678, \"s\": \"[[\" }", result).wasOk());
    // A double cannot hold this number exactly, so equality shows that it was kept as an integer.
    EXPECT_EQ ((juce::int64) result["n"], 123456789012345678LL);
    EXPECT_EQ (result["s"].toString(), "[[");

    // The 5 is there to be cleared: a void result then proves that the failed call reset it. The
    // next text fails in the screen and the one after it in JUCE, so both ways out are covered.
    result = 5;
    EXPECT_TRUE (JsonDocumentReader::parse ("[1234567890123456789]", result).failed());
    EXPECT_TRUE (result.isVoid());
    result = 5;
    EXPECT_TRUE (JsonDocumentReader::parse ("{ \"a\": ", result).failed()) << "JUCE's own errors come through";
    EXPECT_TRUE (result.isVoid());
}

TEST (JsonDocumentReader, LimitsAreTheCallersOwn)
{
    juce::var result;
    // The limits are given as size, then depth. The last text below is only one level deep but 24
    // characters long, so it fails on the size of 16.
    EXPECT_TRUE (JsonDocumentReader::parse (nestedJson (3), result, { 1024, 3 }).wasOk());
    EXPECT_TRUE (JsonDocumentReader::parse (nestedJson (4), result, { 1024, 3 }).failed());
    EXPECT_TRUE (JsonDocumentReader::parse ("[\"" + repeatedJson ("x", 20) + "\"]", result, { 16, 3 }).failed());
}

TEST (JsonDocumentReader, ReadsFilesOnlyWhenPresentAndSmallEnough)
{
    // TemporaryFile picks a name without creating the file, so the first read meets a missing one.
    // It deletes the file when it goes out of scope.
    juce::TemporaryFile temporary (".json");
    const auto file = temporary.getFile();
    juce::var result;
    EXPECT_TRUE (JsonDocumentReader::readFile (file, result).failed()) << "missing";

    ASSERT_TRUE (file.replaceWithText ("{ \"a\": 1 }"));
    ASSERT_TRUE (JsonDocumentReader::readFile (file, result).wasOk());
    EXPECT_EQ ((int) result["a"], 1);

    // 2004 characters at depth 1 break only the size limit. The var still holds the object from
    // the read before, so it must be cleared.
    ASSERT_TRUE (file.replaceWithText ("[\"" + repeatedJson ("x", 2000) + "\"]"));
    EXPECT_TRUE (JsonDocumentReader::readFile (file, result, { 1024, 8 }).failed());
    EXPECT_TRUE (result.isVoid());
}

namespace
{
juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

// The raw UTF-8 of a parsed array's items or an object's names and values: JUCE's writer would
// print a corrupted half and the real character alike.
std::string rawStrings (const juce::var& v)
{
    // The separators keep item borders visible: "ab" and "a", "b" give different text. Anything
    // that is neither array nor object gives an empty string.
    std::string raw;
    if (const auto* array = v.getArray())
        for (const auto& item : *array)
            raw += item.toString().toStdString() + '|';
    if (auto* object = v.getDynamicObject())
        for (const auto& property : object->getProperties())
            raw += property.name.toString().toStdString() + ':' + property.value.toString().toStdString() + '|';
    return raw;
}
} // namespace

// JUCE writes a character beyond U+FFFF as a \u surrogate pair and decodes each half on its own.
TEST (JsonDocumentReader, JoinsSurrogatePairsInStringsAndLeavesTheRestAsItWas)
{
    struct Case
    {
        const char* text;
        const char* joined; // nullptr: left as it is, and read as JUCE reads it
    };
    // The high half gives the upper ten bits: D83D and DE00 make 10000 + 3D * 400 + 200 = 1F600 in
    // hex, which is F0 9F 98 80 in UTF-8. A high half followed by another high half stays as it
    // is, and the second one pairs with the low half after it. After an escaped backslash, uD83D
    // is plain text and starts no pair.
    const Case cases[] = {
        { R"(["\uD83D\uDE00"])", "[\"\xF0\x9F\x98\x80\"]" },
        { R"(["\ud83d\ude00"])", "[\"\xF0\x9F\x98\x80\"]" },
        { R"(["\uD83d\uDe00"])", "[\"\xF0\x9F\x98\x80\"]" },
        { R"(['\uDBAD\uDD91'])", "['\xF3\xBB\x96\x91']" },
        { R"(["\uDBFF\uDFFF"])", "[\"\xF4\x8F\xBF\xBF\"]" },
        { R"({"\uD800\uDC00": "k"})", "{\"\xF0\x90\x80\x80\": \"k\"}" },
        { R"(["\\\uD83D\uDE00\"\n"])", "[\"\\\\\xF0\x9F\x98\x80\\\"\\n\"]" },
        { R"(["a\n\uD83D\uDE00\\", "\uD83D\uDE00\u00e4"])",
          "[\"a\\n\xF0\x9F\x98\x80\\\\\", \"\xF0\x9F\x98\x80\\u00e4\"]" },
        { R"(["\uD83D\uD83D\uDE00"])", "[\"\\uD83D\xF0\x9F\x98\x80\"]" },
        { R"(["\\uD83D\uDE00"])", nullptr },
        { R"(["\uD83D", "\uDE00"])", nullptr },
        { R"(["\uD83D"])", nullptr },
        { R"(["\uD83Dx"])", nullptr },
        { R"(["\uDE00"])", nullptr },
        { R"(["\uDE00\uD83D"])", nullptr },
        { R"(["\uD83D\uDEZ0"])", nullptr },
        { R"(["\uD83D\u)", nullptr },
        { R"(["\uD83D\uDE00)", "[\"\xF0\x9F\x98\x80" },
        { R"([1, "\u00e4", true])", nullptr },
    };
    for (const auto& c : cases)
    {
        const auto text = utf8 (c.text);
        const auto expected = c.joined != nullptr ? utf8 (c.joined) : text;
        EXPECT_EQ (JsonDocumentReader::joinSurrogatePairs (text).toStdString(), expected.toStdString()) << c.text;

        juce::var ours, juces;
        const auto ourResult = JsonDocumentReader::parse (text, ours);
        // JUCE gets the text already joined and the reader gets the original, so parse must do the
        // joining itself and agree with JUCE on broken texts too.
        const auto juceResult = juce::JSON::parse (expected, juces);
        EXPECT_EQ (ourResult.wasOk(), juceResult.wasOk()) << c.text;
        EXPECT_EQ (rawStrings (ours), rawStrings (juces)) << c.text;
    }
}

TEST (JsonDocumentReader, FoldersBeyondTheBasicPlaneReadBackTheSameAfterASave)
{
    const char* const folders[] = {
        "/home/user/\xF0\x9F\x98\x80",
        "C:\\Themes \"\xF3\xBB\x96\x91\"\n\xC3\xA4",
        "\xF4\x8F\xBF\xBF\xF0\x90\x80\x80",
    };
    for (const auto* folder : folders)
    {
        juce::TemporaryFile temporary (".json");
        const auto file = temporary.getFile();
        const auto path = utf8 (folder);
        // A separate manager writes and another reads, so the value has to come from the file and
        // not from memory.
        zu::SettingsManager (file).setLastThemeDirectory (path);
        // If the writer put out plain UTF-8 instead, the read below would pass without any pair to
        // join.
        EXPECT_TRUE (file.loadFileAsString().containsIgnoreCase ("\\ud")) << "written as a surrogate pair";
        EXPECT_EQ (zu::SettingsManager (file).getLastThemeDirectory().toStdString(), path.toStdString());
    }

    // The settings fuzz target's finding: load, save, and read again.
    juce::TemporaryFile temporary (".json");
    const auto file = temporary.getFile();
    // The literal is split after \x91 because the letters e and c that follow are hex digits and
    // would be taken into the escape.
    ASSERT_TRUE (file.replaceWithText (utf8 ("{\r\n  \"lastPresetDirect-ory\": \"/home/user/presets\",\r\n"
                                             "  \"lastThemeDirectory\": \"/h {\xF3\xBB\x96\x91"
                                             "ectoryu00e4ng\",\r\n}")));
    zu::SettingsManager loaded (file);
    loaded.saveSettings();
    EXPECT_EQ (zu::SettingsManager (file).getLastThemeDirectory(), loaded.getLastThemeDirectory());
    // The text u00e4 has no backslash before it, so it stays five plain characters.
    EXPECT_EQ (loaded.getLastThemeDirectory(), utf8 ("/h {\xF3\xBB\x96\x91"
                                                     "ectoryu00e4ng"));
}

#include <gtest/gtest.h>

#include "core/JsonDocumentReader.h"

using zu::JsonDocumentReader;

namespace
{
juce::String repeated (const char* text, int times)
{
    return juce::String::repeatedString (text, times);
}

juce::String nested (int depth)
{
    return repeated ("[", depth) + repeated ("]", depth);
}
} // namespace

TEST (JsonDocumentReader, ScreensDepthSizeAndNumbersBeforeJuceParses)
{
    struct Case
    {
        juce::String text;
        bool accepted;
    };
    const Case cases[] = {
        { "{ \"a\": [1, 2.5, -3e-7, true, null, \"x\"] }", true },
        { nested (64), true },
        { nested (65), false },
        { repeated ("{\"a\":", 65) + "1" + repeated ("}", 65), false },
        { repeated ("[", 60000) + repeated ("]", 60000), false },
        { "[\"" + repeated ("[", 100) + "\"]", true },
        { "['" + repeated ("{", 100) + "']", true },
        { "[\"\\\"" + repeated ("[", 100) + "\"]", true },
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
    for (const auto& c : cases)
        EXPECT_EQ (JsonDocumentReader::screen (c.text).wasOk(), c.accepted) << c.text.substring (0, 80);
}

TEST (JsonDocumentReader, ParsesWhatPassesAndLeavesVoidOnFailure)
{
    juce::var result;
    ASSERT_TRUE (JsonDocumentReader::parse ("{ \"n\": 123456789012345678, \"s\": \"[[\" }", result).wasOk());
    EXPECT_EQ ((juce::int64) result["n"], 123456789012345678LL);
    EXPECT_EQ (result["s"].toString(), "[[");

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
    EXPECT_TRUE (JsonDocumentReader::parse (nested (3), result, { 1024, 3 }).wasOk());
    EXPECT_TRUE (JsonDocumentReader::parse (nested (4), result, { 1024, 3 }).failed());
    EXPECT_TRUE (JsonDocumentReader::parse ("[\"" + repeated ("x", 20) + "\"]", result, { 16, 3 }).failed());
}

TEST (JsonDocumentReader, ReadsFilesOnlyWhenPresentAndSmallEnough)
{
    juce::TemporaryFile temporary (".json");
    const auto file = temporary.getFile();
    juce::var result;
    EXPECT_TRUE (JsonDocumentReader::readFile (file, result).failed()) << "missing";

    ASSERT_TRUE (file.replaceWithText ("{ \"a\": 1 }"));
    ASSERT_TRUE (JsonDocumentReader::readFile (file, result).wasOk());
    EXPECT_EQ ((int) result["a"], 1);

    ASSERT_TRUE (file.replaceWithText ("[\"" + repeated ("x", 2000) + "\"]"));
    EXPECT_TRUE (JsonDocumentReader::readFile (file, result, { 1024, 8 }).failed());
    EXPECT_TRUE (result.isVoid());
}

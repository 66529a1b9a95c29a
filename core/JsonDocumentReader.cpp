#include "core/JsonDocumentReader.h"

namespace zu
{
namespace
{
    using Text = juce::String::CharPointerType;

    bool isDigit (juce::juce_wchar c) noexcept { return c >= '0' && c <= '9'; }

    int skipDigits (Text& t) noexcept
    {
        int count = 0;
        while (isDigit (*t))
        {
            ++t;
            ++count;
        }
        return count;
    }

    // JUCE reads both quote characters as string delimiters and skips the character after a
    // backslash. An unterminated string stops at the terminator, never past it.
    void skipString (Text& t, juce::juce_wchar quote) noexcept
    {
        while (! t.isEmpty())
        {
            const auto c = t.getAndAdvance();
            if (c == quote)
                return;
            if (c == '\\' && ! t.isEmpty())
                ++t;
        }
    }

    // A number's integer part, fraction and exponent, as JUCE's parser walks them from its first digit.
    juce::Result screenNumber (Text& t)
    {
        if (skipDigits (t) > JsonDocumentReader::maxIntegerDigits)
            return juce::Result::fail ("JSON number with more than 18 integer digits");

        if (*t == '.')
        {
            ++t;
            skipDigits (t);
        }

        if (*t == 'e' || *t == 'E')
        {
            ++t;
            if (*t == '+' || *t == '-')
                ++t;
            if (skipDigits (t) > JsonDocumentReader::maxExponentDigits)
                return juce::Result::fail ("JSON number with an exponent of more than 9 digits");
        }
        return juce::Result::ok();
    }
} // namespace

juce::Result JsonDocumentReader::screen (const juce::String& text, Limits limits)
{
    if ((juce::int64) text.getNumBytesAsUTF8() > limits.maxBytes)
        return juce::Result::fail ("JSON document too large");

    int depth = 0;
    for (auto t = text.getCharPointer(); ! t.isEmpty();)
    {
        const auto c = *t;
        if (c == '"' || c == '\'')
        {
            ++t;
            skipString (t, c);
        }
        else if (isDigit (c))
        {
            if (auto r = screenNumber (t); r.failed())
                return r;
        }
        else if (c == '-')
        {
            // JUCE takes whatever follows a minus (after white space) as the first digit, even the
            // terminator, and reads on past it: only a real digit may follow.
            ++t;
            t.incrementToEndOfWhitespace();
            if (! isDigit (*t))
                return juce::Result::fail ("JSON minus sign without a number");
            if (auto r = screenNumber (t); r.failed())
                return r;
        }
        else
        {
            ++t;
            if ((c == '[' || c == '{') && ++depth > limits.maxDepth)
                return juce::Result::fail ("JSON document nested too deeply");
            if ((c == ']' || c == '}') && depth > 0)
                --depth;
        }
    }
    return juce::Result::ok();
}

juce::Result JsonDocumentReader::parse (const juce::String& text, juce::var& result, Limits limits)
{
    result = juce::var();
    if (auto r = screen (text, limits); r.failed())
        return r;
    return juce::JSON::parse (text, result);
}

juce::Result JsonDocumentReader::readFile (const juce::File& file, juce::var& result, Limits limits)
{
    result = juce::var();
    if (! file.existsAsFile())
        return juce::Result::fail ("no such file: " + file.getFullPathName());
    // Checked before reading, so that a huge file is never loaded whole.
    if (file.getSize() > limits.maxBytes)
        return juce::Result::fail ("JSON document too large");
    return parse (file.loadFileAsString(), result, limits);
}
} // namespace zu

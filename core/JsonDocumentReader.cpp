#include "core/JsonDocumentReader.h"

#include "io/FileReading.h"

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

    // The code unit of a \uXXXX escape starting at t (at its backslash), or -1 if there is none.
    int readUnicodeEscape (Text t) noexcept
    {
        if (*t != '\\' || *++t != 'u')
            return -1;
        int value = 0;
        for (int i = 0; i < 4; ++i)
        {
            const auto digit = juce::CharacterFunctions::getHexDigitValue (*++t);
            if (digit < 0)
                return -1;
            value = (value << 4) + digit;
        }
        return value;
    }

    bool isHighSurrogate (int unit) noexcept { return unit >= 0xd800 && unit <= 0xdbff; }
    bool isLowSurrogate (int unit) noexcept { return unit >= 0xdc00 && unit <= 0xdfff; }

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

juce::String JsonDocumentReader::joinSurrogatePairs (const juce::String& text)
{
    constexpr int escapeLength = 6; // \uXXXX
    juce::MemoryOutputStream joined;
    auto copiedUpTo = text.getCharPointer();
    bool anyJoined = false;

    // Walks string literals the way skipString does, one escape at a time, so that an escaped
    // backslash before "u" is never taken for an escape.
    for (auto t = text.getCharPointer(); ! t.isEmpty();)
    {
        const auto quote = t.getAndAdvance();
        if (quote != '"' && quote != '\'')
            continue;

        while (! t.isEmpty())
        {
            const auto high = readUnicodeEscape (t);
            if (isHighSurrogate (high))
            {
                const auto low = readUnicodeEscape (t + escapeLength);
                if (isLowSurrogate (low))
                {
                    joined.write (copiedUpTo.getAddress(), (size_t) (t.getAddress() - copiedUpTo.getAddress()));
                    joined.appendUTF8Char ((juce::juce_wchar) (0x10000 + ((high - 0xd800) << 10) + (low - 0xdc00)));
                    t += 2 * escapeLength;
                    copiedUpTo = t;
                    anyJoined = true;
                    continue;
                }
            }

            const auto c = t.getAndAdvance();
            if (c == quote)
                break;
            if (c == '\\' && ! t.isEmpty())
                ++t;
        }
    }

    if (! anyJoined)
        return text;
    joined.write (copiedUpTo.getAddress(), copiedUpTo.sizeInBytes() - 1);
    return joined.toUTF8();
}

juce::Result JsonDocumentReader::parse (const juce::String& text, juce::var& result, Limits limits)
{
    result = juce::var();
    if (auto r = screen (text, limits); r.failed())
        return r;
    return juce::JSON::parse (joinSurrogatePairs (text), result);
}

juce::Result JsonDocumentReader::readFile (const juce::File& file, juce::var& result, Limits limits)
{
    result = juce::var();
    // The cap holds before and during the read, so a huge file or a device is never loaded whole.
    juce::MemoryBlock data;
    if (auto r = readRegularFile (file, limits.maxBytes, data); r.failed())
        return r;
    // Decoded as File::loadFileAsString does (byte-order marks, and Latin-1 for bytes that are not
    // UTF-8): a MemoryBlock's plain UTF-8 view trusts a lead byte at the end and reads past the text.
    return parse (juce::String::createStringFromData (data.getData(), (int) data.getSize()), result, limits);
}
} // namespace zu

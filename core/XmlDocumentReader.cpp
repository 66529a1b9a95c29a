/*
 * Checks XML text by hand before JUCE's parser sees it, then parses it. A binary block has its
 * header checked and its text passed on to parse, which runs one Screen over the bytes and gives
 * JUCE the text only if that walk succeeds. The walk stops at the first thing it refuses, and
 * otherwise notes which attributes of crowded tags to drop, so the parser may get a shortened
 * copy. Errors travel back as a juce::Result, with the byte position when the walk itself failed.
 */
#include "core/XmlDocumentReader.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace zu::core
{
namespace
{
    // JUCE's parser counts these as white space.
    bool isSpace (char c) noexcept { return c == ' ' || (c >= 9 && c <= 13); }

    // ASCII only, and the same set applies to a name's first character. A name holding any other
    // byte ends early in skipName, and the caller then fails on what follows.
    bool isNameChar (char c) noexcept
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == ':' || c == '.';
    }

    // Returns -1 for a character that is not a digit in the chosen base, so letters count only
    // when `hex` is set.
    int digitValue (char c, bool hex) noexcept
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (hex && c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (hex && c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    // Zero and the surrogates 0xd800 to 0xdfff are refused along with codes past 0x10ffff. The
    // 64-bit argument lets the caller pass an overlong number without it wrapping into range.
    bool isScalarValue (juce::uint64 code) noexcept
    {
        return code > 0 && code <= 0x10ffff && (code < 0xd800 || code > 0xdfff);
    }

    // Follows an attribute value's characters (references decoded) through the number JUCE's
    // getDoubleValue would read from its start: white space, a sign, digits with one point, then
    // an exponent. JUCE adds the exponent's digits up in an int, which overflows (undefined
    // behaviour) past nine significant digits; no number we write comes near that.
    class NumberPrefix
    {
    public:
        // 999999999 still fits a 32-bit int, while ten digits may not.
        static constexpr int maxExponentDigits = 9;

        // False once the exponent has too many digits.
        bool feed (juce::uint32 c) noexcept
        {
            // For "1.5e-0012" the digits and point stay in mantissa, 'e' moves to exponentSign,
            // '-' to exponent, the two zeros are skipped and 1 and 2 bring exponentDigits to 2, so
            // the value passes.
            switch (state)
            {
                case State::start:
                    if (juce::CharacterFunctions::isWhitespace ((juce::juce_wchar) c))
                        return true;
                    // The state changes before the same character is fed again, so the recursion
                    // is one level deep.
                    state = State::mantissa;
                    if (c == '+' || c == '-')
                        return true;
                    return feed (c);
                case State::mantissa:
                    // A second point ends the number: "1.2.3" reaches done at the second '.', and
                    // nothing after it is counted.
                    if ((c >= '0' && c <= '9') || (c == '.' && ! pointSeen))
                    {
                        pointSeen = pointSeen || c == '.';
                        mantissaSeen = true;
                        return true;
                    }
                    // An 'e' counts only after a digit or point, so a word such as "e1234567890"
                    // goes to done and is accepted.
                    state = mantissaSeen && (c == 'e' || c == 'E') ? State::exponentSign : State::done;
                    return true;
                case State::exponentSign:
                    state = State::exponent;
                    if (c == '+' || c == '-')
                        return true;
                    return feed (c);
                case State::exponent:
                    if (c < '0' || c > '9')
                    {
                        state = State::done;
                        return true;
                    }
                    // Leading zeros add nothing to the value and are not counted, but zeros after
                    // the first other digit are. "1e0000000000" passes with a count of 0;
                    // "1e1000000000" fails at its tenth digit.
                    if (c != '0' || exponentDigits > 0)
                        ++exponentDigits;
                    return exponentDigits <= maxExponentDigits;
                case State::done:
                    return true;
            }
            return true;
        }

    private:
        enum class State
        {
            start,
            mantissa,
            exponentSign,
            exponent,
            done
        };
        State state = State::start;
        bool pointSeen = false, mantissaSeen = false;
        int exponentDigits = 0;
    };

    // Walks the text the way JUCE's parser will, accepting only the grammar JUCE's writer uses, so
    // that the nesting counted here is the parser's recursion depth.
    class Screen
    {
    public:
        // Without a filter, a crowded tag keeps its first attributes.
        explicit Screen (const XmlDocumentReader::NameFilter* wantedNames = nullptr)
            : wanted (wantedNames) {}

        // Meant for one call per object, since position, depth, cuts and names are not reset. The
        // text must outlive the Screen, which keeps views into it.
        juce::Result run (std::string_view textToScreen)
        {
            text = textToScreen;
            skipSpace();
            // The character after "<?xml" must be a space or '?', so a longer name such as
            // "<?xml-stylesheet" is not taken for the declaration. It goes on to markup(), which
            // refuses it.
            if (at ("<?xml") && pos + 5 < text.size() && (isSpace (text[pos + 5]) || text[pos + 5] == '?'))
                if (! skipPast ("?>"))
                    return fail ("unterminated XML declaration");

            while (pos < text.size())
            {
                const auto c = text[pos];
                if (c == '<')
                {
                    // Each successful markup() call moves `pos` forward, so the loop ends. A
                    // comment before the root leaves rootSeen false and the walk goes on.
                    if (auto r = markup(); r.failed())
                        return r;
                    // JUCE reads one root element and ignores whatever follows it.
                    if (rootSeen && depth == 0)
                        return juce::Result::ok();
                    continue;
                }
                if (depth == 0 && ! isSpace (c))
                    return fail ("text outside the root element");
                if (c == '&')
                {
                    // In element text only the reference's validity matters, so the decoded
                    // character is dropped.
                    juce::uint32 decoded = 0;
                    if (auto r = reference (decoded); r.failed())
                        return r;
                    continue;
                }
                ++pos;
            }
            return fail (rootSeen ? "unterminated element" : "no root element");
        }

        bool cutsAnything() const noexcept { return ! cuts.empty(); }

        // The screened text without the attributes that crowded tags lose.
        std::string textWithoutCuts() const
        {
            // Cuts were recorded front to back and don't overlap, so one pass copies the stretches
            // between them. If c were cut from <a b="1" c="2"/>, its span would be bytes 9 to 14
            // and <a b="1" /> would remain.
            std::string kept;
            kept.reserve (text.size());
            size_t from = 0;
            for (const auto& cut : cuts)
            {
                kept.append (text.substr (from, cut.begin - from));
                from = cut.end;
            }
            kept.append (text.substr (from));
            return kept;
        }

    private:
        struct Attribute
        {
            std::string_view name;
            size_t begin = 0, end = 0;
            bool wanted = false, kept = true;
        };
        struct Span
        {
            size_t begin = 0, end = 0;
        };

        juce::Result fail (const char* reason) const
        {
            return juce::Result::fail (juce::String (reason) + " at byte " + juce::String ((juce::int64) pos));
        }

        // `pos` may equal the text's size, where nothing matches, but must not pass it: compare
        // would throw. Near the end the shorter remainder simply compares unequal.
        bool at (std::string_view s) const { return text.compare (pos, s.size(), s) == 0; }

        // Only the text is lowered, so `s` must be given in lower case.
        bool atIgnoringCase (size_t from, std::string_view s) const
        {
            if (from + s.size() > text.size())
                return false;
            for (size_t i = 0; i < s.size(); ++i)
                if (juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) text[from + i]) != (juce::juce_wchar) s[i])
                    return false;
            return true;
        }

        bool skipPast (std::string_view terminator)
        {
            const auto end = text.find (terminator, pos);
            if (end == std::string_view::npos)
                return false;
            pos = end + terminator.size();
            return true;
        }

        void skipSpace()
        {
            while (pos < text.size() && isSpace (text[pos]))
                ++pos;
        }

        bool skipName()
        {
            const auto start = pos;
            while (pos < text.size() && isNameChar (text[pos]))
                ++pos;
            return pos > start;
        }

        bool next (char c) const { return pos < text.size() && text[pos] == c; }

        juce::Result markup()
        {
            // The order matters: comments and CDATA also start with "<!", so they must be tried
            // before the general refusal. CDATA outside the root drops through to that refusal.
            // The XML declaration never gets here, as run() has already passed it.
            if (at ("<?"))
                return fail ("processing instruction");
            if (at ("<!--"))
            {
                // Stepping over the opener first keeps its own dashes from serving as the end, so
                // "<!-->" is still an open comment.
                pos += 4;
                return skipPast ("-->") ? juce::Result::ok() : fail ("unterminated comment");
            }
            if (at ("<![CDATA[") && depth > 0)
            {
                pos += 9;
                return skipPast ("]]>") ? juce::Result::ok() : fail ("unterminated character data");
            }
            if (at ("<!"))
                return fail ("DOCTYPE or other declaration");
            if (at ("</"))
                return closingTag();
            return openingTag();
        }

        juce::Result openingTag()
        {
            const auto tagBegin = ++pos;
            if (! skipName())
                return fail ("malformed tag");
            const auto tagName = text.substr (tagBegin, pos - tagBegin);

            tagAttributes.clear();
            for (;;)
            {
                skipSpace();
                // A self-closed element adds no depth, so one inside maxDepth open elements still
                // passes.
                if (at ("/>"))
                {
                    pos += 2;
                    return finishTag (tagName);
                }
                if (next ('>'))
                {
                    ++pos;
                    if (++depth > XmlDocumentReader::maxDepth)
                        return fail ("elements nested too deeply");
                    return finishTag (tagName);
                }
                const auto nameBegin = pos;
                if (! skipName())
                    return fail (pos < text.size() ? "malformed tag" : "unterminated tag");
                const auto nameEnd = pos;
                skipSpace();
                if (! next ('='))
                    return fail ("attribute without a value");
                ++pos;
                skipSpace();
                if (! next ('"') && ! next ('\''))
                    return fail ("attribute value without quotes");
                if (auto r = quotedValue(); r.failed())
                    return r;
                // `pos` is now just past the closing quote, so the span runs from the name's first
                // byte to there, as a cut needs.
                tagAttributes.push_back ({ text.substr (nameBegin, nameEnd - nameBegin), nameBegin, pos });
            }
        }

        juce::Result finishTag (std::string_view tagName)
        {
            rootSeen = true;
            // Cutting comes before the names are gathered, so dropped attributes don't use up the
            // distinct-name limit. Tag and attribute names share one set, and a name used as both
            // counts once.
            cutCrowdedTag();
            names.insert (tagName);
            for (const auto& attribute : tagAttributes)
                if (attribute.kept)
                    names.insert (attribute.name);
            return names.size() > XmlDocumentReader::maxDistinctNames ? fail ("too many distinct names") : juce::Result::ok();
        }

        // A cut spans one attribute's name to its closing quote: the space before it stays, so the
        // tag's name never runs into the next attribute's.
        void cutCrowdedTag()
        {
            const auto cap = (size_t) XmlDocumentReader::maxAttributesPerElement;
            if (tagAttributes.size() <= cap)
                return;

            // Wanted names are counted first so that they keep their room even when they come last
            // in the tag. With a cap of 4 and 3 wanted among 6 attributes, otherRoom is 1: the 3
            // wanted and the first other stay, and 2 are cut. With 5 wanted, min() holds otherRoom
            // at 0 instead of letting it wrap, and the first 4 wanted stay.
            size_t wantedCount = 0;
            for (auto& attribute : tagAttributes)
            {
                attribute.wanted = wanted != nullptr && *wanted && (*wanted) (attribute.name);
                wantedCount += attribute.wanted ? 1 : 0;
            }
            auto wantedRoom = cap;
            auto otherRoom = cap - std::min (wantedCount, cap);
            for (auto& attribute : tagAttributes)
            {
                auto& room = attribute.wanted ? wantedRoom : otherRoom;
                attribute.kept = room > 0;
                if (attribute.kept)
                    --room;
                else
                    cuts.push_back ({ attribute.begin, attribute.end });
            }
        }

        // Only the depth is tracked: the name must be well formed but is not compared with the
        // opening tag's.
        juce::Result closingTag()
        {
            pos += 2;
            if (! skipName())
                return fail ("malformed closing tag");
            skipSpace();
            if (! next ('>'))
                return fail ("malformed closing tag");
            ++pos;
            if (--depth < 0)
                return fail ("closing tag without an opening tag");
            return juce::Result::ok();
        }

        // Expects `pos` on the opening quote. Only the same quote ends the value; the other kind
        // is ordinary text. Which values will be read as numbers is unknown here, so all go
        // through NumberPrefix, and "2e1234567890" is refused even if meant as text.
        juce::Result quotedValue()
        {
            const auto quote = text[pos++];
            NumberPrefix number;
            while (pos < text.size())
            {
                if (text[pos] == quote)
                {
                    ++pos;
                    return juce::Result::ok();
                }
                juce::uint32 character = 0;
                // References are decoded before being fed, so an exponent spelled with "&#101;"
                // for 'e' is followed like a plain one.
                if (text[pos] == '&')
                {
                    if (auto r = reference (character); r.failed())
                        return r;
                }
                else if ((unsigned char) text[pos] < 0x80)
                {
                    character = (unsigned char) text[pos++];
                }
                else
                {
                    // The whole text was checked as UTF-8 before the walk.
                    juce::CharPointer_UTF8 p (text.data() + pos);
                    character = (juce::uint32) p.getAndAdvance();
                    pos = (size_t) (p.getAddress() - text.data());
                }
                if (! number.feed (character))
                    return fail ("number with an exponent out of range");
            }
            return fail ("unterminated attribute value");
        }

        // JUCE's reader turns a character reference into any code it spells, zero and beyond Unicode
        // included, and runs on past a quote to find the end of a malformed one.
        // `decoded` receives the character the reference stands for.
        juce::Result reference (juce::uint32& decoded)
        {
            constexpr std::pair<std::string_view, char> named[] = { { "amp;", '&' }, { "quot;", '"' }, { "apos;", '\'' }, { "lt;", '<' }, { "gt;", '>' } };
            for (const auto& [name, character] : named)
            {
                if (atIgnoringCase (pos + 1, name))
                {
                    pos += 1 + name.size();
                    decoded = (juce::uint32) character;
                    return juce::Result::ok();
                }
            }
            if (pos + 1 >= text.size() || text[pos + 1] != '#')
                return fail ("unknown entity reference");

            // `pos` stays on the '&' until the reference is accepted, so a failure reports where
            // it began. "&#x41;" gives 4 * 16 + 1 = 65, the same as "&#65;".
            auto i = pos + 2;
            const auto hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
            if (hex)
                ++i;
            // Eight hex or twelve decimal digits fit easily in 64 bits, so `code` cannot overflow.
            // Leading zeros count towards the limit.
            const auto maxDigits = hex ? 8 : 12;
            juce::uint64 code = 0;
            int digits = 0;
            for (; i < text.size() && text[i] != ';'; ++i)
            {
                const auto digit = digitValue (text[i], hex);
                if (digit < 0 || ++digits > maxDigits)
                    return fail ("malformed character reference");
                code = code * (hex ? 16u : 10u) + (juce::uint64) digit;
            }
            // "&#;" has no digits and leaves `code` at 0, which isScalarValue refuses.
            if (i >= text.size() || ! isScalarValue (code))
                return fail ("malformed character reference");
            pos = i + 1;
            decoded = (juce::uint32) code;
            return juce::Result::ok();
        }

        // Not owned, and may be null; the filter must outlive the walk.
        const XmlDocumentReader::NameFilter* wanted;
        std::string_view text;
        size_t pos = 0;
        // Number of elements open at `pos`; back at 0 after the root has been seen, the walk is
        // finished.
        int depth = 0;
        bool rootSeen = false;
        std::vector<Attribute> tagAttributes;
        std::vector<Span> cuts;
        std::unordered_set<std::string_view> names;
    };

    size_t lengthBeforeZero (const char* utf8, size_t numBytes) noexcept
    {
        const auto* zero = static_cast<const char*> (std::memchr (utf8, 0, numBytes));
        return zero != nullptr ? (size_t) (zero - utf8) : numBytes;
    }

    // Null and size are checked before any byte is read. The size limit applies to the whole
    // buffer, including what follows a zero byte, while the walk sees only the part before it.
    juce::Result screenWith (Screen& walk, const char* utf8, size_t numBytes)
    {
        if (utf8 == nullptr || numBytes == 0)
            return juce::Result::fail ("no text");
        if (numBytes > XmlDocumentReader::maxTextBytes)
            return juce::Result::fail ("larger than " + juce::String ((juce::int64) XmlDocumentReader::maxTextBytes) + " bytes");

        const auto length = lengthBeforeZero (utf8, numBytes);
        // JUCE's string and XML readers trust the encoding and would run past the end of a broken one.
        if (! juce::CharPointer_UTF8::isValidString (utf8, (int) length))
            return juce::Result::fail ("not valid UTF-8");
        return walk.run ({ utf8, length });
    }
} // namespace

// A crowded tag is not a failure here: its extra attributes are only noted, and the cuts are
// discarded with the walk.
juce::Result XmlDocumentReader::screen (const char* utf8, size_t numBytes)
{
    Screen walk;
    return screenWith (walk, utf8, numBytes);
}

// On failure `document` is null and `result` holds the reason.
XmlDocumentReader::Outcome XmlDocumentReader::parse (const char* utf8, size_t numBytes, const NameFilter& wanted)
{
    Outcome outcome;
    Screen walk (&wanted);
    outcome.result = screenWith (walk, utf8, numBytes);
    if (outcome.result.failed())
        return outcome;

    // `cut` is a named local because `text` may view it. It is empty only when nothing was cut,
    // since a cut text still contains its tags; the original is then used, up to the same zero
    // byte the screening stopped at.
    const auto cut = walk.cutsAnything() ? walk.textWithoutCuts() : std::string();
    const auto text = cut.empty() ? std::string_view (utf8, lengthBeforeZero (utf8, numBytes)) : std::string_view (cut);
    juce::XmlDocument document (juce::String::fromUTF8 (text.data(), (int) text.size()));
    outcome.document = document.getDocumentElement();
    if (outcome.document == nullptr)
        outcome.result = juce::Result::fail ("not XML: " + document.getLastParseError());
    return outcome;
}

// The block is a four-byte marker, a four-byte length, both little-endian, and the text from byte
// 8.
XmlDocumentReader::Outcome XmlDocumentReader::readBinary (const void* data, int sizeInBytes, const NameFilter& wanted)
{
    constexpr juce::uint32 magic = 0x21324356;
    Outcome outcome;
    // The size test comes before the reads, so both header fields are present, and it keeps the
    // later subtraction of 8 from wrapping.
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magic)
    {
        outcome.result = juce::Result::fail ("not a binary XML block");
        return outcome;
    }

    const auto length = juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (length == 0 || length >= 0x80000000u)
    {
        outcome.result = juce::Result::fail ("binary XML block with a bad length");
        return outcome;
    }
    // The stated length is held to the bytes really there: a length of 100 in a 60-byte block
    // reads 52. With a shorter length, the bytes after it are ignored.
    return parse (static_cast<const char*> (data) + 8, std::min ((size_t) length, (size_t) sizeInBytes - 8), wanted);
}
} // namespace zu::core

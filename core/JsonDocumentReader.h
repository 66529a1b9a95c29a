#pragma once

#include <juce_core/juce_core.h>

namespace zu
{
struct JsonDocumentLimits
{
    juce::int64 maxBytes = 1024 * 1024;
    int maxDepth = 64;
};

// Reads every JSON document that comes from outside (settings, themes). JUCE's parser recurses
// once per nesting level and accumulates integer digits into an int64 without a check, so the
// text is screened first: bounded size, bounded nesting, no integer part or exponent long enough
// to overflow. A document that fails the screen is rejected as a whole, never half read.
class JsonDocumentReader
{
public:
    using Limits = JsonDocumentLimits;

    // Longest integer part JUCE accumulates without overflowing its int64 (19 nines would not fit).
    static constexpr int maxIntegerDigits = 18;
    // Longest exponent JUCE accumulates without overflowing its int.
    static constexpr int maxExponentDigits = 9;

    static juce::Result screen (const juce::String& text, Limits limits = {});
    // JUCE writes a character beyond U+FFFF as a \u surrogate pair but decodes each half on its
    // own; inside string literals a high+low pair becomes the one character it stands for. All
    // else, lone or reversed halves too, is left byte for byte as it is.
    static juce::String joinSurrogatePairs (const juce::String& text);
    static juce::Result parse (const juce::String& text, juce::var& result, Limits limits = {});
    // A missing file is an error too; callers that treat it as "no settings yet" check first.
    static juce::Result readFile (const juce::File& file, juce::var& result, Limits limits = {});
};
} // namespace zu

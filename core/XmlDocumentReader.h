#pragma once

#include <functional>
#include <juce_core/juce_core.h>
#include <string_view>

namespace zu::core
{
// The one way in for XML that comes from outside (plug-in states, presets and the sections they
// carry). JUCE's parser loops forever on a processing instruction inside an element, reads DOCTYPE
// entity definitions and recurses once per nesting level, so the text is screened first: only the
// markup JUCE's own writer produces is let through, nested no deeper than maxDepth.
class XmlDocumentReader
{
public:
    // Our documents nest six levels deep (root, slots, slot, slot modulation, parameter, record).
    static constexpr int maxDepth = 64;
    // Over five times the largest state we write: the live sound and six slots, every parameter
    // modulated in each, come to about 3 MB.
    static constexpr size_t maxTextBytes = 16u << 20;
    // JUCE's parser interns every tag and attribute name it reads in its global string pool, a
    // sorted array that grows by insertion: new names cost quadratic time, and they stay in the pool,
    // slowing every later look-up, until it next collects them. Our documents use under a thousand.
    static constexpr size_t maxDistinctNames = 8192;
    // Over three times the most attributes an element of ours holds (a slot: one per parameter it
    // keeps). A crowded element is cut down to this before its names count.
    static constexpr int maxAttributesPerElement = 2048;

    // Names an element past the attribute cap keeps first; its other attributes fill the room
    // left, in document order, and the rest are dropped before JUCE's parser sees them.
    using NameFilter = std::function<bool (std::string_view name)>;

    struct Outcome
    {
        std::unique_ptr<juce::XmlElement> document;
        juce::Result result = juce::Result::ok();
    };

    // Whether JUCE's parser may be given this text; it ends at the first zero byte, as JUCE's does.
    // A crowded element is no reason to refuse it: parsing cuts it down.
    static juce::Result screen (const char* utf8, size_t numBytes);

    // Screens, cuts crowded elements down, then parses.
    static Outcome parse (const char* utf8, size_t numBytes, const NameFilter& wanted = {});

    // The document in JUCE's binary wrapper (AudioProcessor::copyXmlToBinary), screened.
    static Outcome readBinary (const void* data, int sizeInBytes, const NameFilter& wanted = {});
};
} // namespace zu::core

/*
 * Feeds damaged documents to an audio plugin processor and checks that it stays usable. A shared
 * fixture fills a processor and saves it once as a state and once as a preset; both parameterised
 * tests derive their variants from those two documents with a seeded random generator. The first
 * test damages raw bytes and compares the processor before and after any document that its own
 * reader cannot read. The second edits the XML text or tree, wraps it again and demands that
 * saving, loading and saving again give identical bytes. Both then check parameter ranges and, for
 * some variants, the rendered audio.
 */
#include "StateTestSupport.h"

using zu::test::PreparedProcessor;

// Saved states and presets, corrupted in many ways, must never crash or hang the processor, never
// leave a parameter that is not finite, and must keep the previous state when they are rejected.
namespace
{
enum class Mutation
{
    bitFlips,
    truncation,
    splicedGarbage,
    hostileNumbers
};

// Indexed by the enumerator's value, so the order must match Mutation. The strings also become
// test name suffixes, for which GoogleTest accepts only letters, digits and underscores.
constexpr const char* mutationNames[] = { "BitFlips", "Truncation", "SplicedGarbage", "HostileNumbers" };

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of the enum.
void PrintTo (Mutation mutation, std::ostream* out)
{
    *out << mutationNames[(int) mutation];
}

constexpr int variantsPerMutation = 5000;

// Texts at the edges of number parsing: 1e39 is finite as a double but beyond a float's maximum of
// about 3.4e38, 9.9e9999 overflows a double too, 1e-320 is subnormal, and -2147483649 is one below
// the smallest 32-bit integer.
const char* const hostileTexts[] = { "nan", "NaN", "inf", "-inf", "1e308", "-1e308", "1e39", "-1e39", "99999999999", "-2147483649", "", "0x7fffffff", "1e-320", "--1", "9.9e9999", "  ", "&amp;", "-0" };

// One saved document in two forms: the binary block for byte damage and the decoded text for edits
// to values.
struct Document
{
    juce::MemoryBlock block;
    juce::String text;
    std::vector<int> valueStarts; // offsets of attribute values in text
};

// The block is an 8-byte header, the UTF-8 text and one closing byte, so the text takes size - 9
// bytes: a 40-byte block holds 31.
Document makeDocument (const juce::MemoryBlock& block)
{
    Document d { block, juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9), {} };
    // The search matches the equals sign and the opening quote, and the value begins two
    // characters on: in a="1" the match is at 1 and the value at 3.
    for (int i = d.text.indexOf ("=\""); i >= 0; i = d.text.indexOf (i + 2, "=\""))
        d.valueStarts.push_back (i + 2);
    return d;
}

// Rewrites the header's second 32-bit word, stored little-endian, to fit the block's present size.
// Blocks of 8 bytes or fewer are left alone, since size - 9 would wrap around below zero.
void fixLength (juce::MemoryBlock& block)
{
    if (block.getSize() > 8)
        static_cast<uint32_t*> (block.getData())[1] = juce::ByteOrder::swapIfBigEndian ((uint32_t) block.getSize() - 9);
}

// Works on a copy, so the fixture's documents stay intact for later variants. The result depends
// on every earlier draw from the generator; adding or removing a draw changes all the variants
// after it.
juce::MemoryBlock mutate (const Document& d, Mutation kind, juce::Random& random)
{
    juce::MemoryBlock block (d.block);
    auto* bytes = static_cast<uint8_t*> (block.getData());
    const auto size = (int) block.getSize();

    switch (kind)
    {
        case Mutation::bitFlips:
            // Runs one to eight times. Flips may hit the same bit twice and cancel out.
            for (int n = 1 + random.nextInt (8); --n >= 0;)
            {
                // Most flips land in the XML text; some hit the header.
                const auto at = random.nextInt (10) == 0 ? random.nextInt (8) : random.nextInt (size);
                bytes[at] ^= (uint8_t) (1u << random.nextInt (8));
            }
            return block;

        case Mutation::truncation:
        {
            // The new size is 0 to size - 1, so at least one byte is lost and the block may end
            // inside the header or be empty.
            block.setSize ((size_t) random.nextInt (size));
            // Half the cut blocks get a matching length and half keep the old one, which now
            // claims more text than there is.
            if (random.nextBool())
                fixLength (block);
            return block;
        }

        case Mutation::splicedGarbage:
        {
            const auto at = random.nextInt (size);
            const auto length = 1 + random.nextInt (64);
            juce::MemoryBlock garbage ((size_t) length);
            // The garbage is either random bits or a piece of the document itself, which puts
            // plausible markup in the wrong place. It is copied out before the block is changed,
            // while the pointer into the block is still valid.
            if (random.nextBool())
                random.fillBitsRandomly (garbage.getData(), garbage.getSize());
            else
                garbage.copyFrom (bytes + random.nextInt (std::max (1, size - length)), 0, (size_t) std::min (length, size));
            // Inserting makes the block longer; overwriting is clipped at the end and keeps the
            // size.
            if (random.nextBool())
                block.insert (garbage.getData(), garbage.getSize(), (size_t) at);
            else
                block.copyFrom (garbage.getData(), at, std::min ((size_t) length, (size_t) (size - at)));
            // Three in four get a correct length again, even where the splice hit the length field
            // itself, so that the damage in the text is reached and not just a wrong header.
            if (random.nextInt (4) != 0)
                fixLength (block);
            return block;
        }

        case Mutation::hostileNumbers:
        {
            auto text = d.text;
            for (int n = 1 + random.nextInt (6); --n >= 0;)
            {
                const auto start = d.valueStarts[(size_t) random.nextInt ((int) d.valueStarts.size())];
                const auto end = text.indexOfChar (start, '"');
                if (end < 0)
                    continue;
                text = text.replaceSection (start, end - start, hostileTexts[random.nextInt ((int) std::size (hostileTexts))]);
            }
            // Header, text and closing byte are put together in the layout that makeDocument takes
            // apart. The copied header still holds the old length until fixLength corrects it.
            juce::MemoryBlock rewritten;
            rewritten.append (bytes, 8);
            rewritten.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
            rewritten.append ("", 1);
            fixLength (rewritten);
            return rewritten;
        }
    }
    return block;
}

// What a rejected load must leave untouched. Values are compared exactly, without a tolerance,
// because a load that writes nothing cannot cause even a rounding difference.
struct Observed
{
    std::vector<float> values;
    int currentSlot;
    float uiScale;

    bool operator== (const Observed& other) const
    {
        return values == other.values && currentSlot == other.currentSlot && uiScale == other.uiScale;
    }
};

// A processor with six filled slots, modulation and flags, and its state and preset documents.
class MutationFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto& modulation = p.processor.modulationManager;
        // The modulation settings are not cleared between slots: slot 0 is stored with outputPan
        // alone, later ones with compRatio as well. The threshold goes from 0 to -25 in steps of
        // 5, so that no two slots are alike.
        for (int i = 0; i < 6; ++i)
        {
            p.set ("compThreshold", -5.0f * (float) i);
            p.set ("outputGain", (float) i);
            p.processor.effectChain.graphicEq2.setSeedsFromString ("band seeds " + juce::String (i));
            modulation.setSettings (i % 2 == 0 ? "outputPan" : "compRatio", zu::test::lfoSettings (i % 9));
            p.processor.slotManager.storeSlot (i);
        }
        // Set after the last storeSlot, so this envelope belongs to the current settings and not
        // to what the loop stored.
        modulation.setSettings ("flangerLeftRate", zu::test::envelopeSettings());
        p.processor.randomizableStates["compRatio"] = false;
        p.processor.parameterRandomizableStates["inputGain"] = false;
        p.processor.uiScale = 1.25f;

        // Both documents are taken last, once everything above is in place.
        state = makeDocument (p.save());
        preset = makeDocument (p.savePreset());
    }

    Observed observe() const
    {
        return { p.normalisedValues(), p.processor.slotManager.getCurrentSlot(), p.processor.uiScale };
    }

    // Decides through the processor's own reader whether a document counts as rejected.
    // Well-formed XML with another root element counts as unreadable as well.
    static bool isReadable (const juce::MemoryBlock& block)
    {
        auto xml = zu::core::StateSerializer::readDocument (block.getData(), (int) block.getSize());
        return xml != nullptr && xml->hasTagName ("Parameters");
    }

    // The assertions here return from this method only, not from the test, so a caller that loops
    // has to look at HasFatalFailure.
    void expectSaneProcessor()
    {
        for (auto* parameter : p.processor.getParameters())
        {
            // getValue is the normalised value, hence 0 to 1; the raw value checked below is in
            // the parameter's own units and only has to be finite.
            const auto value = parameter->getValue();
            ASSERT_TRUE (std::isfinite (value) && value >= 0.0f && value <= 1.0f) << parameter->getName (64);
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
            ASSERT_TRUE (std::isfinite (p.processor.parameters.getRawParameterValue (ranged->getParameterID())->load()));
        }
        ASSERT_TRUE (std::isfinite (p.processor.uiScale));
        ASSERT_TRUE (p.processor.uiScale == 1.25f || (p.processor.uiScale >= 0.5f && p.processor.uiScale <= 2.0f));
        ASSERT_GE (p.processor.oversamplingFactor, 0);
        ASSERT_LE (p.processor.oversamplingFactor, 4);
        // No slot change may still be waiting once a load has returned.
        ASSERT_EQ (p.processor.slotManager.getPendingSlot(), -1);
    }

    // Renders four stereo blocks of noise between -0.5 and 0.5, refilled each time because
    // processBlock works in place. It draws 4096 numbers from the caller's generator, so calling
    // it more or less often changes the mutations that follow.
    void expectFiniteAudio (juce::Random& random)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        for (int block = 0; block < 4; ++block)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample (ch, i, random.nextFloat() - 0.5f);
            p.processor.processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
        }
    }

    PreparedProcessor p;
    Document state, preset;
};

class StateMutationTest : public MutationFixture, public ::testing::WithParamInterface<Mutation>
{
};

// The processor is not reset between variants, so each document meets whatever the accepted ones
// before it left behind.
TEST_P (StateMutationTest, CorruptedStatesAndPresetsNeverBreakTheProcessor)
{
    // A fixed seed for each mutation makes a failing variant repeatable, but only by running the
    // ones before it too.
    juce::Random random (0x5eed + (int) GetParam());
    int rejected = 0;
    for (int variant = 0; variant < variantsPerMutation; ++variant)
    {
        const auto asPreset = variant % 2 == 1;
        const auto block = mutate (asPreset ? preset : state, GetParam(), random);
        // Has to be taken before the load, and for each variant anew, as an accepted document may
        // rightly change these values.
        const auto before = observe();

        if (asPreset)
            p.processor.loadPresetData (block.getData(), (int) block.getSize());
        else
            p.processor.setStateInformation (block.getData(), (int) block.getSize());

        SCOPED_TRACE ("variant " + std::to_string (variant));
        if (! isReadable (block))
        {
            ++rejected;
            ASSERT_TRUE (observe() == before) << "a rejected document changed the state";
        }
        expectSaneProcessor();
        // Multiples of 100 are even, so these 50 renderings each follow a state, not a preset.
        if (variant % 100 == 0)
            expectFiniteAudio (random);
        if (HasFatalFailure())
            return;
    }

    // The previous state still round-trips after all that.
    p.load (state.block);
    expectFiniteAudio (random);
    RecordProperty ("rejected", rejected);
}

std::string mutationName (const ::testing::TestParamInfo<Mutation>& mutation)
{
    return mutationNames[(int) mutation.param];
}

// A new enumerator is run only once it is listed here; it also needs a name in the array and a
// case in mutate.
INSTANTIATE_TEST_SUITE_P (AllMutations, StateMutationTest, ::testing::Values (Mutation::bitFlips, Mutation::truncation, Mutation::splicedGarbage, Mutation::hostileNumbers), mutationName);

// Mutations that keep the document well formed but change its structure: what byte flips never
// produce, and what JUCE's reader and writer are weakest at.
enum class StructureMutation
{
    textBeforeElements,
    nestedUnknownElements,
    duplicatedSections,
    reorderedSections,
    hugeAttributeValues,
    emptyAttributeValues,
    deepNesting,
    mixed
};

// Same order as StructureMutation, whose values index it.
constexpr const char* structureMutationNames[] = { "TextBeforeElements", "NestedUnknownElements", "DuplicatedSections", "ReorderedSections", "HugeAttributeValues", "EmptyAttributeValues", "DeepNesting", "Mixed" };

void PrintTo (StructureMutation mutation, std::ostream* out)
{
    *out << structureMutationNames[(int) mutation];
}

constexpr int structureVariants = 100;

// Positions in a document's text where an element starts, and where attribute values start. The
// text is handled as bytes: juce::String finds characters by walking from the start.
struct Landmarks
{
    // Byte offsets into the text given to the constructor. They go stale as soon as that text is
    // changed.
    std::vector<size_t> elementStarts, valueStarts;

    explicit Landmarks (const std::string& text)
    {
        // Closing tags, processing instructions, comments, CDATA and doctypes are skipped:
        // <a><b/></a> gives 0 and 3. The document element's own start is included, so an insertion
        // can land in front of it. Reading one past a final bracket is allowed, as std::string
        // yields a null character there.
        for (auto i = text.find ('<'); i != std::string::npos; i = text.find ('<', i + 1))
            if (const auto next = text[i + 1]; next != '/' && next != '?' && next != '!')
                elementStarts.push_back (i);
        for (auto i = text.find ("=\""); i != std::string::npos; i = text.find ("=\"", i + 2))
            valueStarts.push_back (i + 2);
    }
};

// All choices are equally likely; the list must not be empty.
std::string pick (juce::Random& random, std::initializer_list<const char*> choices)
{
    return choices.begin()[random.nextInt ((int) choices.size())];
}

std::string repeated (const std::string& unit, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += unit;
    return text;
}

// The document element's children (or those of one of its sections) duplicated or shuffled, as a
// tree: those documents stay well formed, so JUCE's writer can write them.
std::string rearranged (const std::string& text, bool duplicate, juce::Random& random)
{
    // Text that does not parse, as an earlier step of a mixed mutation may leave it, is passed on
    // unchanged.
    auto xml = juce::parseXML (juce::String::fromUTF8 (text.data(), (int) text.size()));
    if (xml == nullptr)
        return text;
    auto* parent = xml.get();
    // In half the cases one of the sections is rearranged instead of the root; if the section
    // drawn is absent, the root is used.
    if (random.nextBool())
        if (auto* section = xml->getChildByName (juce::String (pick (random, { "ComparisonSlots", "Modulation", "ParameterRandomizableStates", "RandomizableStates" }))))
            parent = section;
    // nextInt needs a bound above zero, so a parent without children cannot be drawn from.
    if (parent->getNumChildElements() == 0)
        return text;

    for (int n = 1 + random.nextInt (3); --n >= 0;)
    {
        auto* child = parent->getChildElement (random.nextInt (parent->getNumChildElements()));
        if (duplicate)
        {
            auto* copy = new juce::XmlElement (*child);
            // Half the copies get a different first attribute, or an added one if they have none,
            // so that duplicates can contradict each other as well as repeat.
            if (random.nextBool())
                copy->setAttribute (copy->getAttributeName (0).isEmpty() ? "x" : copy->getAttributeName (0), random.nextInt (4));
            // The parent takes ownership of the copy. The + 1 allows the position after the last
            // child.
            parent->insertChildElement (copy, random.nextInt (parent->getNumChildElements() + 1));
        }
        else
        {
            // Passing false detaches the child without deleting it, which keeps the pointer valid
            // for the insertion below.
            parent->removeChildElement (child, false);
            parent->insertChildElement (child, random.nextInt (parent->getNumChildElements() + 1));
        }
    }
    // Not on one line: JUCE's one-line writer cannot write text followed by an element with children.
    return xml->toString (juce::XmlElement::TextFormat().withoutHeader()).toStdString();
}

std::string insertAt (std::string text, const std::vector<size_t>& positions, const std::string& insertion, juce::Random& random)
{
    return text.insert (positions[(size_t) random.nextInt ((int) positions.size())], insertion);
}

// Replaces everything from a drawn start up to the next quote: with start 3, a="12" and an empty
// value become a="". Without a closing quote the text is returned as it is.
std::string replaceValue (std::string text, const std::vector<size_t>& starts, const std::string& value, juce::Random& random)
{
    const auto start = starts[(size_t) random.nextInt ((int) starts.size())];
    const auto end = text.find ('"', start);
    return end == std::string::npos ? text : text.replace (start, end - start, value);
}

// Nests one to six elements. Most tag names are ones the documents really use, so known elements
// turn up in places where they do not belong.
std::string unknownElements (juce::Random& random)
{
    std::string open, close;
    for (int level = 1 + random.nextInt (6); --level >= 0;)
    {
        const auto tag = pick (random, { "Unknown", "Parameter", "ModulationSettings", "Slot2", "State", "Randomizable", "Global", "PARAM" });
        open += (random.nextBool() ? "t<" : "<") + tag + " id=\"compThreshold\" value=\"" + std::to_string (random.nextInt (10)) + "\">";
        // Closing tags are put in front, so they come out in reverse order: State, then PARAM
        // inside it, closes as PARAM, then State.
        close = "</" + tag + ">" + close;
    }
    return open + (random.nextBool() ? "text" : "<Leaf/>") + close;
}

std::string mutateStructure (const std::string& text, StructureMutation kind, juce::Random& random)
{
    switch (kind)
    {
        case StructureMutation::textBeforeElements:
        {
            auto mutated = text;
            // The landmarks are computed afresh on each pass because every insertion shifts the
            // offsets behind it.
            for (int n = 1 + random.nextInt (4); --n >= 0;)
                mutated = insertAt (mutated, Landmarks (mutated).elementStarts, pick (random, { "x", " text ", "&amp;", "&#233;", "<![CDATA[c]]>" }), random);
            return mutated;
        }
        case StructureMutation::nestedUnknownElements:
            return insertAt (text, Landmarks (text).elementStarts, unknownElements (random), random);
        case StructureMutation::duplicatedSections:
            return rearranged (text, true, random);
        case StructureMutation::reorderedSections:
            return rearranged (text, false, random);
        case StructureMutation::hugeAttributeValues:
            // 20000 to 79999 repetitions of one to five bytes, which is up to about 400 kB in a
            // single attribute.
            return replaceValue (text, Landmarks (text).valueStarts, repeated (pick (random, { "x", "9", "&amp;", "0.5 " }), 20000 + random.nextInt (60000)), random);
        case StructureMutation::emptyAttributeValues:
        {
            auto mutated = text;
            const Landmarks at (text);
            // From the end backwards, so that the earlier positions stay where they were.
            std::vector<size_t> starts;
            for (int n = 1 + random.nextInt (20); --n >= 0;)
                starts.push_back (at.valueStarts[(size_t) random.nextInt ((int) at.valueStarts.size())]);
            // Sorting through reverse iterators gives descending order, and it puts equal starts
            // side by side, as std::unique requires.
            std::sort (starts.rbegin(), starts.rend());
            starts.erase (std::unique (starts.begin(), starts.end()), starts.end());
            // The braces make a vector with this one start, so the draw inside replaceValue can
            // only choose it.
            for (const auto start : starts)
                mutated = replaceValue (mutated, { start }, {}, random);
            return mutated;
        }
        case StructureMutation::deepNesting:
        {
            // 10000 to 14999 levels, well above the 3300 that the hardening tests already expect
            // to be refused.
            const auto levels = 10000 + random.nextInt (5000);
            return insertAt (text, Landmarks (text).elementStarts, repeated ("<Deep>", levels) + repeated ("</Deep>", levels), random);
        }
        case StructureMutation::mixed:
        {
            auto mutated = text;
            // Applies two to four mutations. The bound is exclusive, so only kinds declared before
            // deepNesting are drawn, and mixed cannot call itself. An enumerator's position
            // therefore decides whether it takes part.
            for (int n = 2 + random.nextInt (3); --n >= 0;)
                mutated = mutateStructure (mutated, (StructureMutation) random.nextInt ((int) StructureMutation::deepNesting), random);
            return mutated;
        }
    }
    return text;
}

class StateStructureMutationTest : public MutationFixture, public ::testing::WithParamInterface<StructureMutation>
{
protected:
    juce::MemoryBlock save (bool asPreset) { return asPreset ? p.savePreset() : p.save(); }

    void load (const juce::MemoryBlock& block, bool asPreset)
    {
        if (asPreset)
            p.loadPreset (block);
        else
            p.load (block);
    }
};

TEST_P (StateStructureMutationTest, WellFormedButForeignStructureLoadsAndSavesStably)
{
    const auto kind = GetParam();
    juce::Random random (0x57c + (int) kind);
    for (int variant = 0; variant < structureVariants; ++variant)
    {
        const auto asPreset = variant % 2 == 1;
        const auto& original = asPreset ? preset : state;
        // Drops the XML declaration, so its version and encoding are not among the values to
        // mutate. The text would come out empty if the saved document had no declaration.
        const auto text = mutateStructure (original.text.fromFirstOccurrenceOf ("?>", false, false).trimStart().toStdString(), kind, random);
        SCOPED_TRACE ("variant " + std::to_string (variant) + ": " + text.substr (0, 300));

        load (zu::test::wrapText (juce::String::fromUTF8 (text.data(), (int) text.size())), asPreset);
        expectSaneProcessor();
        // The first save may differ from the foreign document, since it holds only what the
        // processor kept. Loading that and saving again must reproduce it byte for byte; a refused
        // document passes in the same way, with the earlier state.
        const auto first = save (asPreset);
        load (first, asPreset);
        const auto second = save (asPreset);
        ASSERT_EQ (first, second) << "load, save, load, save must end where it began";
        // Variants 0, 25, 50 and 75 render audio, alternately after a state and after a preset.
        if (variant % 25 == 0)
            expectFiniteAudio (random);
        if (HasFatalFailure())
            return;

        // Goes back to the unmutated document, so that one variant's leftovers do not pile up in
        // the next.
        load (original.block, asPreset);
    }
}

std::string structureMutationName (const ::testing::TestParamInfo<StructureMutation>& mutation)
{
    return structureMutationNames[(int) mutation.param];
}

// As with the byte mutations, a kind missing from this list is not run by itself.
INSTANTIATE_TEST_SUITE_P (AllStructureMutations, StateStructureMutationTest, ::testing::Values (StructureMutation::textBeforeElements, StructureMutation::nestedUnknownElements, StructureMutation::duplicatedSections, StructureMutation::reorderedSections, StructureMutation::hugeAttributeValues, StructureMutation::emptyAttributeValues, StructureMutation::deepNesting, StructureMutation::mixed), structureMutationName);
} // namespace

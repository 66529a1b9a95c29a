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

constexpr const char* mutationNames[] = { "BitFlips", "Truncation", "SplicedGarbage", "HostileNumbers" };

void PrintTo (Mutation mutation, std::ostream* out)
{
    *out << mutationNames[(int) mutation];
}

constexpr int variantsPerMutation = 5000;

const char* const hostileTexts[] = { "nan", "NaN", "inf", "-inf", "1e308", "-1e308", "1e39", "-1e39", "99999999999", "-2147483649", "", "0x7fffffff", "1e-320", "--1", "9.9e9999", "  ", "&amp;", "-0" };

struct Document
{
    juce::MemoryBlock block;
    juce::String text;
    std::vector<int> valueStarts; // offsets of attribute values in text
};

Document makeDocument (const juce::MemoryBlock& block)
{
    Document d { block, juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9), {} };
    for (int i = d.text.indexOf ("=\""); i >= 0; i = d.text.indexOf (i + 2, "=\""))
        d.valueStarts.push_back (i + 2);
    return d;
}

void fixLength (juce::MemoryBlock& block)
{
    if (block.getSize() > 8)
        static_cast<uint32_t*> (block.getData())[1] = juce::ByteOrder::swapIfBigEndian ((uint32_t) block.getSize() - 9);
}

juce::MemoryBlock mutate (const Document& d, Mutation kind, juce::Random& random)
{
    juce::MemoryBlock block (d.block);
    auto* bytes = static_cast<uint8_t*> (block.getData());
    const auto size = (int) block.getSize();

    switch (kind)
    {
        case Mutation::bitFlips:
            for (int n = 1 + random.nextInt (8); --n >= 0;)
            {
                // Most flips land in the XML text; some hit the header.
                const auto at = random.nextInt (10) == 0 ? random.nextInt (8) : random.nextInt (size);
                bytes[at] ^= (uint8_t) (1u << random.nextInt (8));
            }
            return block;

        case Mutation::truncation:
        {
            block.setSize ((size_t) random.nextInt (size));
            if (random.nextBool())
                fixLength (block);
            return block;
        }

        case Mutation::splicedGarbage:
        {
            const auto at = random.nextInt (size);
            const auto length = 1 + random.nextInt (64);
            juce::MemoryBlock garbage ((size_t) length);
            if (random.nextBool())
                random.fillBitsRandomly (garbage.getData(), garbage.getSize());
            else
                garbage.copyFrom (bytes + random.nextInt (std::max (1, size - length)), 0, (size_t) std::min (length, size));
            if (random.nextBool())
                block.insert (garbage.getData(), garbage.getSize(), (size_t) at);
            else
                block.copyFrom (garbage.getData(), at, std::min ((size_t) length, (size_t) (size - at)));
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

class StateMutationTest : public ::testing::TestWithParam<Mutation>
{
protected:
    void SetUp() override
    {
        auto& modulation = p.processor.modulationManager;
        for (int i = 0; i < 6; ++i)
        {
            p.set ("compThreshold", -5.0f * (float) i);
            p.set ("outputGain", (float) i);
            p.processor.effectChain.graphicEq2.setSeedsFromString (zu::test::graphicEqSeeds (0.1f * (float) i));
            modulation.setSettings (i % 2 == 0 ? "outputPan" : "compRatio", zu::test::lfoSettings (i % 9));
            p.processor.slotManager.storeSlot (i);
        }
        modulation.setSettings ("flangerLeftRate", zu::test::envelopeSettings());
        p.processor.randomizableStates["compRatio"] = false;
        p.processor.parameterRandomizableStates["inputGain"] = false;
        p.processor.uiScale = 1.25f;

        state = makeDocument (p.save());
        preset = makeDocument (p.savePreset());
    }

    Observed observe() const
    {
        return { p.normalisedValues(), p.processor.slotManager.getCurrentSlot(), p.processor.uiScale };
    }

    static bool isReadable (const juce::MemoryBlock& block)
    {
        auto xml = zu::core::StateSerializer::readDocument (block.getData(), (int) block.getSize());
        return xml != nullptr && xml->hasTagName ("Parameters");
    }

    void expectSaneProcessor()
    {
        for (auto* parameter : p.processor.getParameters())
        {
            const auto value = parameter->getValue();
            ASSERT_TRUE (std::isfinite (value) && value >= 0.0f && value <= 1.0f) << parameter->getName (64);
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
            ASSERT_TRUE (std::isfinite (p.processor.parameters.getRawParameterValue (ranged->getParameterID())->load()));
        }
        ASSERT_TRUE (std::isfinite (p.processor.uiScale));
        ASSERT_TRUE (p.processor.uiScale == 1.25f || (p.processor.uiScale >= 0.5f && p.processor.uiScale <= 2.0f));
        ASSERT_GE (p.processor.oversamplingFactor, 0);
        ASSERT_LE (p.processor.oversamplingFactor, 4);
        ASSERT_EQ (p.processor.slotManager.getPendingSlot(), -1);
    }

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

TEST_P (StateMutationTest, CorruptedStatesAndPresetsNeverBreakTheProcessor)
{
    juce::Random random (0x5eed + (int) GetParam());
    int rejected = 0;
    for (int variant = 0; variant < variantsPerMutation; ++variant)
    {
        const auto asPreset = variant % 2 == 1;
        const auto block = mutate (asPreset ? preset : state, GetParam(), random);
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

INSTANTIATE_TEST_SUITE_P (AllMutations, StateMutationTest, ::testing::Values (Mutation::bitFlips, Mutation::truncation, Mutation::splicedGarbage, Mutation::hostileNumbers), mutationName);
} // namespace

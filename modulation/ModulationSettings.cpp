/*
 * Converts modulation settings to and from a ValueTree. One table of property names and member
 * pointers drives both directions, so writing walks the table while reading looks names up in it.
 * Reading first decides whether the tree is in the current or the older single-source form,
 * converts the older one into separate LFO and envelope terms, then reads the remaining fields.
 * The conversion reports what it has already decided, so that the later reads do not overwrite it.
 */
#include "modulation/ModulationSettings.h"

#include <array>
#include <cfloat>
#include <climits>
#include <cstring>
#include <optional>
#include <variant>

namespace zu::modulation
{
namespace
{
    using S = ModulationSettings;
    using Member = std::variant<bool S::*, int S::*, float S::*>;

    // Ties a property name to the member it is stored in; the variant's alternative also selects
    // how the value is read and written.
    struct Field
    {
        const char* name;
        Member member;
    };

    // The stored order of the properties.
    constexpr std::array<Field, 26> fields { {
        { "lfoEnabled", &S::lfoEnabled },
        { "envEnabled", &S::envEnabled },
        { "lfoDepth", &S::lfoDepth },
        { "lfoCombineMode", &S::lfoCombineMode },
        { "envCombineMode", &S::envCombineMode },
        { "enabled", &S::enabled },
        { "sourceType", &S::sourceType },
        { "depth", &S::depth },
        { "smoothing", &S::smoothing },
        { "waveform", &S::waveform },
        { "rate", &S::rate },
        { "noteValueIndex", &S::noteValueIndex },
        { "tempoSync", &S::tempoSync },
        { "phase", &S::phase },
        { "chaosAmount", &S::chaosAmount },
        { "perlinOctaves", &S::perlinOctaves },
        { "perlinOffset", &S::perlinOffset },
        { "envAttackMs", &S::envAttackMs },
        { "envReleaseMs", &S::envReleaseMs },
        { "envThreshold", &S::envThreshold },
        { "envAmount", &S::envAmount },
        { "envSource", &S::envSource },
        { "envInvert", &S::envInvert },
        { "randomMode", &S::randomMode },
        { "randomRate", &S::randomRate },
        { "randomSmoothness", &S::randomSmoothness },
    } };

    // The older random modes 0..3 became these waveforms; anything else is sample and hold.
    constexpr std::array<int, 4> randomModeWaveforms { 5, 6, 7, 8 };
    // Waveform indices run from 0 to 8; fromValueTree turns anything from 9 up into 0.
    constexpr int numWaveforms = 9;

    // A number is usable when it is present and finite; text such as "nan" or "inf" counts as absent.
    std::optional<double> readNumber (const juce::ValueTree& tree, const char* name)
    {
        if (! tree.hasProperty (name))
            return std::nullopt;
        const auto value = (double) tree.getProperty (name);
        if (! std::isfinite (value))
            return std::nullopt;
        return value;
    }

    bool hasNumber (const juce::ValueTree& tree, const char* name)
    {
        return readNumber (tree, name).has_value();
    }

    // A finite double can still lie outside the float range, so 1e39 yields the fallback instead
    // of an out-of-range cast.
    float readFloat (const juce::ValueTree& tree, const char* name, float fallback)
    {
        const auto value = readNumber (tree, name);
        return value && std::abs (*value) <= (double) FLT_MAX ? (float) *value : fallback;
    }

    // Unlike readFloat this clamps: 1e12 becomes INT_MAX, and 3.7 is truncated to 3. Without the
    // clamp the cast would be undefined for values an int cannot hold.
    int readInt (const juce::ValueTree& tree, const char* name, int fallback)
    {
        const auto value = readNumber (tree, name);
        return value ? (int) juce::jlimit ((double) INT_MIN, (double) INT_MAX, *value) : fallback;
    }

    bool readBool (const juce::ValueTree& tree, const char* name, bool fallback)
    {
        return tree.hasProperty (name) ? (bool) tree.getProperty (name) : fallback;
    }

    // The name must be in the table. An unknown one asserts in debug builds and otherwise yields
    // the first entry, so a new property needs a table row before it can be read by name.
    const Field& fieldNamed (const char* name)
    {
        for (const auto& field : fields)
            if (std::strcmp (field.name, name) == 0)
                return field;
        jassertfalse;
        return fields.front();
    }

    // Reads one property into its field; the record's default stands in for a missing value.
    void readField (const juce::ValueTree& tree, const char* name, S& s)
    {
        static const S defaults;
        // The lambda is instantiated once per member type, and the type of the member picks the
        // matching reader and default.
        std::visit ([&] (auto member)
                    {
                    using T = std::remove_reference_t<decltype (s.*member)>;
                    if constexpr (std::is_same_v<T, bool>)
                        s.*member = readBool (tree, name, defaults.*member);
                    else if constexpr (std::is_same_v<T, int>)
                        s.*member = readInt (tree, name, defaults.*member);
                    else
                        s.*member = readFloat (tree, name, defaults.*member); },
                    fieldNamed (name).member);
    }

    void readFields (const juce::ValueTree& tree, std::initializer_list<const char*> names, S& s)
    {
        for (auto* name : names)
            readField (tree, name, s);
    }

    // Records which fields convertOlderForm has settled, so that fromValueTree leaves them alone.
    struct OlderForm
    {
        bool randomWaveformSet = false;
        bool envAmountSet = false;
    };

    // The older form had one source behind one switch. With that switch off both terms stay off;
    // otherwise sourceType 0 becomes an LFO, 1 an envelope and 2 an LFO with a random waveform.
    // Any other type switches nothing on.
    OlderForm convertOlderForm (const juce::ValueTree& tree, S& s)
    {
        OlderForm result;
        if (! readBool (tree, "enabled", false))
            return result;

        const auto depth = readFloat (tree, "depth", 0.5f);
        switch (readInt (tree, "sourceType", 0))
        {
            case 0:
                s.lfoEnabled = true;
                s.lfoDepth = depth;
                break;
            case 1:
                s.envEnabled = true;
                // The older depth is stretched onto the envelope amount, so a depth of 0.5 becomes
                // 4.5.
                s.envAmount = 9.0f * depth;
                result.envAmountSet = true;
                break;
            case 2:
            {
                s.lfoEnabled = true;
                s.lfoDepth = depth;
                const auto mode = readInt (tree, "randomMode", 0);
                // Mode 2 becomes waveform 7, while a mode of -1 or 4 is out of range and becomes
                // waveform 5.
                s.waveform = mode >= 0 && mode < (int) randomModeWaveforms.size() ? randomModeWaveforms[(size_t) mode]
                                                                                  : randomModeWaveforms[0];
                // This holds only if the tree has no usable rate or rateHz, since readRate runs
                // later and replaces it.
                s.rate = readFloat (tree, "randomRate", 0.5f);
                result.randomWaveformSet = true;
                break;
            }
            default:
                break;
        }
        return result;
    }

    // A normalised rate wins over the rate in Hz, which is divided by 20 and clamped: 5 Hz becomes
    // 0.25 and 40 Hz becomes 1. With neither present the field is untouched, which keeps a rate
    // taken from randomRate.
    void readRate (const juce::ValueTree& tree, S& s)
    {
        if (hasNumber (tree, "rate"))
            s.rate = readFloat (tree, "rate", 0.5f);
        else if (hasNumber (tree, "rateHz"))
            s.rate = juce::jlimit (0.0f, 1.0f, readFloat (tree, "rateHz", 1.0f) / 20.0f);
    }

    // The numeric source takes precedence; without it the older flag maps true to 0 and false to
    // 1.
    void readEnvelopeSource (const juce::ValueTree& tree, S& s)
    {
        if (hasNumber (tree, "envSource"))
            s.envSource = readInt (tree, "envSource", 0);
        else if (tree.hasProperty ("envSourcePre"))
            s.envSource = readBool (tree, "envSourcePre", true) ? 0 : 1;
    }
} // namespace

juce::ValueTree ModulationSettings::toValueTree() const
{
    juce::ValueTree tree ("ModulationSettings");
    for (const auto& field : fields)
        std::visit ([&] (auto member)
                    {
                        using T = std::remove_cv_t<std::remove_reference_t<decltype (this->*member)>>;
                        // Floats are widened explicitly because a juce::var holds its
                        // floating-point numbers as double.
                        if constexpr (std::is_same_v<T, float>)
                            tree.setProperty (field.name, (double) (this->*member), nullptr);
                        else
                            tree.setProperty (field.name, this->*member, nullptr); },
                    field.member);
    return tree;
}

ModulationSettings ModulationSettings::fromValueTree (const juce::ValueTree& tree)
{
    ModulationSettings s;
    if (! tree.isValid())
        return s;

    // The presence of this property, not its value, marks the current form, so toValueTree must go
    // on writing it even when it is false.
    const bool currentForm = tree.hasProperty ("lfoEnabled");
    OlderForm older;
    if (currentForm)
        readFields (tree, { "lfoEnabled", "envEnabled", "lfoDepth", "lfoCombineMode", "envCombineMode" }, s);
    else
        older = convertOlderForm (tree, s);

    readFields (tree, { "enabled", "sourceType", "depth", "smoothing" }, s);

    // A waveform converted from a random mode must survive, so the stored one is skipped in that
    // case. Negative indices pass through unchanged and end in the oscillator branch of Modulator.
    if (! older.randomWaveformSet && (! currentForm || tree.hasProperty ("waveform")))
    {
        const auto waveform = readInt (tree, "waveform", 0);
        s.waveform = waveform >= numWaveforms ? 0 : waveform;
    }

    readRate (tree, s);
    readFields (tree, { "noteValueIndex", "tempoSync", "phase", "chaosAmount", "perlinOctaves", "perlinOffset", "envAttackMs", "envReleaseMs", "envThreshold" }, s);
    // Reading it after an envelope conversion would replace the scaled amount with the stored
    // value, or with the default of 1 when none is stored.
    if (! older.envAmountSet)
        readField (tree, "envAmount", s);

    readEnvelopeSource (tree, s);
    readFields (tree, { "envInvert", "randomMode", "randomRate", "randomSmoothness" }, s);
    return s;
}
} // namespace zu::modulation

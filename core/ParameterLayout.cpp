/*
 * Turns constexpr tables of parameter descriptions into JUCE parameter objects and gathers them
 * into one layout. Each table row passes through appendRows, which joins an instance prefix to the
 * row's ID and name, and then through makeParameter, which picks the JUCE class from the row's
 * kind. Families that exist more than once share one table and differ only in the prefix given to
 * their builder. EQ bands, cabinet peaks and looper slots are numbered in loops instead of being
 * written out. Builder calls and rows keep their order in the finished list, so moving either
 * moves parameters for the host.
 */
#include "core/ParameterLayout.h"
#include "core/ParameterIds.h"
#include "dsp/GraphicEQBands.h"
#include "modulation/NoteValues.h"

#include <span>

namespace zu
{
namespace
{
    using Choices = std::span<const char* const>;

    // Selects the JUCE class that makeParameter builds, and with it which Row fields are read. A
    // new value needs its own case there, or the parameter comes out null.
    enum class Kind
    {
        decimal,
        choice,
        toggle,
        integer
    };

    // One row of a family table. The ID and name are either complete or the suffixes that follow
    // an instance prefix; choice rows keep their default index in defaultValue.
    struct Row
    {
        Kind kind;
        // Both strings are plain pointers, so their text must outlive the row. makeParameter reads
        // neither; its caller passes the finished strings.
        const char* id;
        const char* name;
        // The two ends are read for decimal and integer rows only. A choice takes its range from
        // the number of names and a toggle has two states, so those helpers just fill in 0 to 1.
        float start;
        float end;
        float interval;
        // JUCE's skew exponent: value = start + (end - start) * position^(1 / skew). Below 1 it
        // gives low values more of the travel; 1 is linear.
        float skew;
        // Held in the units of the range, not as a 0 to 1 position.
        float defaultValue;
        // Empty except in choice rows. It is a view, so the name array must live as long as the
        // row does.
        Choices choices {};
    };

    // Base of plain, frequency, gainDb and trigger, so rows from those helpers all become
    // AudioParameterFloat. The default has to lie between start and end; nothing checks it here.
    constexpr Row ranged (const char* id, const char* name, float start, float end, float interval, float skew, float defaultValue)
    {
        return { Kind::decimal, id, name, start, end, interval, skew, defaultValue };
    }

    // A range given only by its ends is the framework's own minimum/maximum range: a 0.01 grid, no skew.
    constexpr Row plain (const char* id, const char* name, float start, float end, float defaultValue)
    {
        // Steps count from start, so a range that begins at 0.1 holds 0.10, 0.11, 0.12 and so on.
        return ranged (id, name, start, end, 0.01f, 1.0f, defaultValue);
    }

    // Whole-number steps with a 0.3 skew, which gives the low frequencies more of the travel. Over
    // 20 to 20000 the halfway position is 20 + 19980 * 0.5^(1 / 0.3), about 2002, where a linear
    // range would give 10010.
    constexpr Row frequency (const char* id, const char* name, float start, float end, float defaultValue)
    {
        return ranged (id, name, start, end, 1.0f, 0.3f, defaultValue);
    }

    // Shared by the test player, test generator and looper gains. The default of 0 lies at (0 +
    // 48) / 60 = 0.8 of the travel, not in the middle.
    constexpr Row gainDb (const char* id, const char* name)
    {
        return ranged (id, name, -48.0f, 12.0f, 0.1f, 1.0f, 0.0f);
    }

    // A host-automatable button: its readers act when the value rises above 0.5.
    constexpr Row trigger (const char* id, const char* name)
    {
        // Built as a decimal, so the parameter is an AudioParameterFloat resting at 0. A
        // dynamic_cast to AudioParameterBool yields null.
        return plain (id, name, 0.0f, 1.0f, 0.0f);
    }

    // Stores the default as 1 or 0, and makeParameter's test against 0.5 turns it back into the
    // same bool.
    constexpr Row toggle (const char* id, const char* name, bool defaultValue = false)
    {
        return { Kind::toggle, id, name, 0.0f, 1.0f, 1.0f, 1.0f, defaultValue ? 1.0f : 0.0f };
    }

    // The bounds travel as floats and are cast back to int in makeParameter, which is exact for
    // whole numbers up to 2^24. JUCE expects the minimum to be below the maximum.
    constexpr Row integer (const char* id, const char* name, int minimum, int maximum, int defaultValue)
    {
        return { Kind::integer, id, name, (float) minimum, (float) maximum, 1.0f, 1.0f, (float) defaultValue };
    }

    // defaultIndex counts from 0 and must be below the number of names; 8 in bandTypes, for
    // example, is "Peak".
    constexpr Row choice (const char* id, const char* name, Choices choices, int defaultIndex)
    {
        return { Kind::choice, id, name, 0.0f, 1.0f, 1.0f, 1.0f, (float) defaultIndex, choices };
    }

    // Takes the finished ID and name as arguments because a row may hold only suffixes. The new
    // parameter keeps its own copies, so the row may be a temporary, as the peak rows in
    // addCabParameters are.
    std::unique_ptr<juce::RangedAudioParameter> makeParameter (const Row& row, const juce::String& id, const juce::String& name)
    {
        // The 1 is JUCE's version hint and not part of the ID. Audio Unit builds use it when
        // ordering parameters, so changing it can move existing ones.
        const juce::ParameterID parameterID { id, 1 };

        // There is no default case, so a compiler that warns about unhandled enum values can point
        // at a Kind added without a builder.
        switch (row.kind)
        {
            case Kind::decimal:
                return std::make_unique<juce::AudioParameterFloat> (parameterID, name, juce::NormalisableRange<float> (row.start, row.end, row.interval, row.skew), row.defaultValue);
            case Kind::choice:
                // The range becomes 0 to size - 1, so adding a name also moves the normalised
                // position of the others: index 1 lies at 1/2 among three names but at 1/3 among
                // four.
                return std::make_unique<juce::AudioParameterChoice> (parameterID, name, juce::StringArray (row.choices.data(), (int) row.choices.size()), (int) row.defaultValue);
            case Kind::toggle:
                return std::make_unique<juce::AudioParameterBool> (parameterID, name, row.defaultValue > 0.5f);
            case Kind::integer:
                return std::make_unique<juce::AudioParameterInt> (parameterID, name, (int) row.start, (int) row.end, (int) row.defaultValue);
        }

        // Reached only when kind matches no case. Debug builds stop here; release builds go on and
        // return null, which appendRows would add to the list like any other result.
        jassertfalse;
        return {};
    }

    // How a family's IDs and display names begin; families without instances leave both empty.
    struct Naming
    {
        // Joined straight onto the row's ID with nothing in between, so "peq1" and "Freq" give
        // "peq1Freq".
        juce::String idPrefix;
        // Also joined without a separator, which is why the names in prefixed tables start with a
        // space.
        juce::String displayPrefix;
    };

    // Raises only the first character for display and leaves the ID prefix as given: "abc2" would
    // show as "Abc2". An empty prefix stays empty.
    Naming capitalisedPrefix (const juce::String& prefix)
    {
        return { prefix, prefix.substring (0, 1).toUpperCase() + prefix.substring (1) };
    }

    // Raises the whole prefix for display, so "peq1" shows as "PEQ1"; the ID keeps its original
    // case.
    Naming upperCasePrefix (const juce::String& prefix)
    {
        return { prefix, prefix.toUpperCase() };
    }

    // Appends in table order and does not look for duplicates, so two calls with the same table
    // need different prefixes to keep the IDs unique. The default naming adds nothing, which suits
    // tables whose rows hold complete IDs and names.
    void appendRows (ParameterList& list, std::span<const Row> rows, const Naming& naming = {})
    {
        for (const auto& row : rows)
            list.push_back (makeParameter (row, naming.idPrefix + row.id, naming.displayPrefix + row.name));
    }

    // In these name arrays the position is the value: row defaults are indices, and
    // AudioProcessorValueTreeState saves a choice by its index. Reordering or inserting names
    // changes what saved states and defaults select.
    constexpr const char* sweepWaveforms[] { "Sine", "Triangle", "Square", "Sawtooth" };
    constexpr const char* sweepModes[] { "Normal", "Barberpole Up", "Barberpole Down" };
    constexpr const char* pitchAlgorithms[] { "Octaver", "Signalsmith" };
    constexpr const char* eqSlotModes[] { "Graphic EQ", "Parametric EQ" };
    constexpr const char* spectrumModes[] { "Off", "Pre", "Post", "Both" };
    // The parametric bands default to index 8, "Peak". A name inserted before it moves that
    // default too.
    constexpr const char* bandTypes[] { "Off", "HP", "HP 6dB", "Low Shelf", "BP", "AP", "AP 6dB", "Notch", "Peak", "High Shelf", "LP 6dB", "LP" };
    // Used by both cabinet cascade rows with different defaults: index 1, "24dB", for HP and index
    // 2, "48dB", for LP.
    constexpr const char* cascadeSlopes[] { "12dB", "24dB", "48dB", "96dB" };
    constexpr const char* generatorTypes[] { "Off", "White", "Pink", "Blue", "Brown", "Violet", "Grey", "Green", "Orange", "Black", "Velvet", "Vinyl", "Sine", "Triangle", "Saw", "Square", "Sweep Lin", "Sweep Log", "Impulse", "Step" };
    constexpr const char* sweepDirections[] { "Up", "Down", "Ping-Pong" };
    constexpr const char* looperModes[] { "looper", "advanced looper" };

    // A view over the shared note name table. Flanger and phaser default to index 6, tremolo and
    // delay to 7, so reordering that table shifts these defaults together.
    constexpr Choices noteValues { noteValueNames };

    // These rows hold complete IDs and names, and addGlobalParameters passes no prefix. The right
    // delay is a whole number of samples from 0 to 999, so the time it stands for depends on the
    // sample rate.
    constexpr Row globalRows[] {
        plain (ids::global::inputGain, "Input Gain", -48.0f, 48.0f, 0.0f),
        plain (ids::global::outputGain, "Output Gain", -24.0f, 24.0f, 0.0f),
        plain (ids::global::outputPan, "Output Pan", -1.0f, 1.0f, 0.0f),
        toggle (ids::global::invertRight, "Invert Right"),
        integer (ids::global::delayRightSamples, "Delay Right Samples", 0, 999, 0),
        toggle (ids::global::tunerEnabled, "Tuner Enabled"),
        toggle (ids::global::learnNoise, "Learn Noise"),
    };

    // Attack starts at 0.1 and release at 10, as in the compressor and limiter tables, so these
    // rows cannot deliver a zero time.
    constexpr Row denoiseRows[] {
        toggle (ids::denoise::enabled, "Denoise Enabled"),
        plain (ids::denoise::threshold, "Denoise Threshold", 0.0f, 48.0f, 24.0f),
        plain (ids::denoise::ratio, "Denoise Ratio", 1.0f, 100.0f, 3.0f),
        plain (ids::denoise::attack, "Denoise Attack", 0.1f, 100.0f, 1.0f),
        plain (ids::denoise::release, "Denoise Release", 10.0f, 1000.0f, 10.0f),
    };

    // Serves both compressors, so each name begins with a space for the prefix. Makeup starts at
    // 12, not 0, while auto makeup starts off.
    constexpr Row compressorRows[] {
        plain (ids::compressor::threshold, " Threshold", -60.0f, 0.0f, -12.0f),
        plain (ids::compressor::ratio, " Ratio", 1.0f, 20.0f, 4.0f),
        plain (ids::compressor::attack, " Attack", 0.1f, 100.0f, 10.0f),
        plain (ids::compressor::release, " Release", 10.0f, 1000.0f, 100.0f),
        plain (ids::compressor::makeup, " Makeup", -12.0f, 24.0f, 12.0f),
        toggle (ids::compressor::autoMakeup, " Auto Makeup"),
        toggle (ids::compressor::enabled, " Enabled"),
        plain (ids::compressor::knee, " Knee", 0.0f, 12.0f, 6.0f),
        plain (ids::compressor::feedforwardBackward, " FF/FB", 0.0f, 1.0f, 0.5f),
        plain (ids::compressor::peakRms, " Peak/RMS", 0.0f, 1.0f, 0.5f),
        plain (ids::compressor::parallelMix, " Parallel Mix", 0.0f, 1.0f, 0.5f),
        toggle (ids::compressor::programRelease, " Program Release"),
        toggle (ids::compressor::autoAttack, " Auto Attack"),
    };

    // Left and right each have a free rate and a note value, and both stay registered whatever
    // Tempo Sync says. Feedback stops at 0.95 either way, short of 1. Min and max delay cover the
    // same 0 to 66, so the layout sets no order between them.
    constexpr Row flangerRows[] {
        plain (ids::flanger::minDelay, " Min Delay", 0.0f, 66.0f, 1.0f),
        plain (ids::flanger::maxDelay, " Max Delay", 0.0f, 66.0f, 5.0f),
        plain (ids::flanger::feedback, " Feedback", -0.95f, 0.95f, 0.0f),
        plain (ids::flanger::mix, " Mix", 0.0f, 1.0f, 0.5f),
        choice (ids::flanger::waveform, " Waveform", sweepWaveforms, 0),
        choice (ids::flanger::mode, " Mode", sweepModes, 0),
        toggle (ids::flanger::enabled, " Enabled"),
        plain (ids::flanger::leftRate, " L Rate", 0.1f, 10.0f, 1.0f),
        plain (ids::flanger::rightRate, " R Rate", 0.1f, 10.0f, 1.0f),
        toggle (ids::flanger::tempoSync, " Tempo Sync"),
        choice (ids::flanger::leftNoteValue, " L Note", noteValues, 6),
        choice (ids::flanger::rightNoteValue, " R Note", noteValues, 6),
        toggle (ids::flanger::rateLinked, " Rate Linked", true),
    };

    // Close to the flanger table but not interchangeable with it: the rates run from 0.01 to 66
    // instead of 0.1 to 10, and the sweep limits are frequencies on the skewed range. Here too the
    // layout sets no order between min and max.
    constexpr Row phaserRows[] {
        frequency (ids::phaser::minFrequency, " Min Freq", 20.0f, 22000.0f, 195.0f),
        frequency (ids::phaser::maxFrequency, " Max Freq", 20.0f, 22000.0f, 2000.0f),
        plain (ids::phaser::feedback, " Feedback", -0.95f, 0.95f, 0.0f),
        plain (ids::phaser::mix, " Mix", 0.0f, 1.0f, 0.5f),
        integer (ids::phaser::stages, " Stages", 2, 12, 6),
        choice (ids::phaser::waveform, " Waveform", sweepWaveforms, 0),
        choice (ids::phaser::mode, " Mode", sweepModes, 0),
        toggle (ids::phaser::enabled, " Enabled"),
        plain (ids::phaser::leftRate, " L Rate", 0.01f, 66.0f, 1.0f),
        plain (ids::phaser::rightRate, " R Rate", 0.01f, 66.0f, 1.0f),
        toggle (ids::phaser::tempoSync, " Tempo Sync"),
        choice (ids::phaser::leftNoteValue, " L Note", noteValues, 6),
        choice (ids::phaser::rightNoteValue, " R Note", noteValues, 6),
        toggle (ids::phaser::rateLinked, " Rate Linked", true),
    };

    // Mix starts at 1, where the flanger and phaser start at 0.5.
    constexpr Row wahRows[] {
        plain (ids::wah::position, " Position", 0.0f, 1.0f, 0.5f),
        plain (ids::wah::q, " Q", 1.0f, 20.0f, 5.0f),
        frequency (ids::wah::minFreq, " Min Freq", 20.0f, 22000.0f, 400.0f),
        frequency (ids::wah::maxFreq, " Max Freq", 20.0f, 22000.0f, 2500.0f),
        plain (ids::wah::mix, " Mix", 0.0f, 1.0f, 1.0f),
        toggle (ids::wah::enabled, " Enabled"),
    };

    // The waveform is an integer from 0 to 2 and not a choice, so hosts show a bare number and no
    // name array here belongs to it.
    constexpr Row tremoloRows[] {
        plain (ids::tremolo::leftRate, "Tremolo Left Rate", 0.1f, 20.0f, 5.0f),
        plain (ids::tremolo::rightRate, "Tremolo Right Rate", 0.1f, 20.0f, 5.0f),
        plain (ids::tremolo::depth, "Tremolo Depth", 0.0f, 1.0f, 0.5f),
        integer (ids::tremolo::waveform, "Tremolo Waveform", 0, 2, 0),
        toggle (ids::tremolo::enabled, "Tremolo Enabled"),
        toggle (ids::tremolo::tempoSync, "Tremolo Tempo Sync"),
        toggle (ids::tremolo::rateLinked, "Tremolo Rate Linked", true),
        choice (ids::tremolo::leftNoteValue, "Tremolo Left Note Value", noteValues, 7),
        choice (ids::tremolo::rightNoteValue, "Tremolo Right Note Value", noteValues, 7),
    };

    // Holds the settings of both algorithms at once, because the parameter set is fixed when the
    // layout is built and cannot follow the Algorithm choice. Of the five octave mixes only Oct0
    // starts above zero, at 0.5.
    constexpr Row pitchShifterRows[] {
        choice (ids::pitchShifter::algorithm, " Algorithm", pitchAlgorithms, 0),
        plain (ids::pitchShifter::semitones, " Semitones", -24.0f, 24.0f, 0.0f),
        toggle (ids::pitchShifter::enabled, " Enabled"),
        plain (ids::pitchShifter::octMinus2, " Oct-2 Mix", 0.0f, 1.0f, 0.0f),
        plain (ids::pitchShifter::octMinus1, " Oct-1 Mix", 0.0f, 1.0f, 0.0f),
        plain (ids::pitchShifter::octBase, " Oct0 Mix", 0.0f, 1.0f, 0.5f),
        plain (ids::pitchShifter::octPlus1, " Oct+1 Mix", 0.0f, 1.0f, 0.0f),
        plain (ids::pitchShifter::octPlus2, " Oct+2 Mix", 0.0f, 1.0f, 0.0f),
        plain (ids::pitchShifter::octaverDry, " Oct Dry", 0.0f, 1.0f, 0.0f),
        toggle (ids::pitchShifter::octaverDelayDry, " Oct Delay Dry"),
        integer (ids::pitchShifter::blockSamples, " Ssm Block", 0, 10000, 0),
        integer (ids::pitchShifter::intervalSamples, " Ssm Interval", 0, 5000, 0),
        toggle (ids::pitchShifter::splitComputation, " Ssm Split"),
        plain (ids::pitchShifter::tonalityLimit, " Ssm Tonality", 0.0f, 20000.0f, 8000.0f),
        plain (ids::pitchShifter::formantFactor, " Ssm Formant", 0.5f, 2.0f, 1.0f),
        toggle (ids::pitchShifter::formantCompensate, " Ssm Formant Comp"),
        plain (ids::pitchShifter::formantBase, " Ssm Formant Base", 0.0f, 500.0f, 100.0f),
        plain (ids::pitchShifter::signalsmithDry, " Ssm Dry", 0.0f, 1.0f, 0.0f),
        toggle (ids::pitchShifter::signalsmithDelayDry, " Ssm Delay Dry"),
        plain (ids::pitchShifter::resampleCrossfadeMs, " Resample Crossfade", 2.0f, 20.0f, 5.0f),
    };

    // Both frequencies default to the ends of their range, HPF at 20 and LPF at 20000, which
    // leaves the widest band between them.
    constexpr Row hpLpRows[] {
        frequency (ids::hpLp::hpfFreq, " HPF Freq", 20.0f, 20000.0f, 20.0f),
        frequency (ids::hpLp::lpfFreq, " LPF Freq", 20.0f, 20000.0f, 20000.0f),
        plain (ids::hpLp::filterQ, " Filter Q", 0.5f, 10.0f, 0.707f),
        toggle (ids::hpLp::enabled, " Enabled"),
    };

    // Mode holds only an index. The graphic and parametric settings come from their own builders
    // under their own prefixes, so they exist in either mode.
    constexpr Row eqSlotRows[] {
        toggle (ids::eqSlot::enabled, " Enabled"),
        choice (ids::eqSlot::mode, " Mode", eqSlotModes, 0),
        choice (ids::eqSlot::fftMode, " FFT Mode", spectrumModes, 0),
    };

    // The 0.5 skew on Q puts 0.5 + 23.5 * 0.25 = 6.375 at half travel, which the 0.1 step snaps to
    // 6.4. Bands defaults to the third name of a table in the dsp header, so reordering that table
    // changes the default here.
    constexpr Row graphicEQRows[] {
        plain (ids::graphicEq::strength, " Strength", 0.0f, 48.0f, 12.0f),
        ranged (ids::graphicEq::q, " Q", 0.5f, 24.0f, 0.1f, 0.5f, 8.0f),
        plain (ids::graphicEq::output, " Output", -48.0f, 48.0f, 0.0f),
        choice (ids::graphicEq::bands, " Bands", dsp::graphicBandCountNames, 2),
    };

    // Sets both the number of bands that addParametricEQParameters builds and the upper limit of
    // Num Bands. Raising it inserts five parameters per added band before the tail rows and shifts
    // everything after them in host order.
    constexpr int numParametricBands = ids::parametricEq::numBands;

    // Kept apart from the tail rows because the bands go in between. Num Bands starts at 0
    // although each band's Active toggle starts on.
    constexpr Row parametricHeadRows[] {
        integer (ids::parametricEq::numBandsInUse, " Num Bands", 0, numParametricBands, 0),
    };

    // Used once per band, with the band number added at the end of the ID. Gain and Q keep to
    // small ranges, -1 to 1 and 0.1 to 1; the wide ranges are in the Global Q and Global Gain rows
    // of the tail.
    constexpr Row parametricBandRows[] {
        choice (ids::parametricEq::bandType, " Type", bandTypes, 8),
        frequency (ids::parametricEq::bandFreq, " Freq", 20.0f, 20000.0f, 1000.0f),
        plain (ids::parametricEq::bandGain, " Gain", -1.0f, 1.0f, 0.0f),
        plain (ids::parametricEq::bandQ, " Q", 0.1f, 1.0f, 0.5f),
        toggle (ids::parametricEq::bandActive, " Active", true),
    };

    constexpr Row parametricTailRows[] {
        plain (ids::parametricEq::output, " Output", -24.0f, 24.0f, 0.0f),
        ranged (ids::parametricEq::globalQ, " Global Q", 0.1f, 18.0f, 0.01f, 0.5f, 1.0f),
        ranged (ids::parametricEq::globalGain, " Global Gain", 0.0f, 48.0f, 0.1f, 1.0f, 24.0f),
    };

    // Low, mid and high repeat the same four rows. Wet and dry are separate amounts, starting at 1
    // and 0, and not one crossfade. The 0.4 skew on saturation puts 99 * 0.5^2.5, about 17.5, at
    // half travel. The two splits share one range, so the layout sets no order between them.
    constexpr Row ampRows[] {
        frequency (ids::amp::lowMidSplit, "Amp Low-Mid Split", 20.0f, 22000.0f, 333.0f),
        frequency (ids::amp::midHighSplit, "Amp Mid-High Split", 20.0f, 22000.0f, 4000.0f),
        plain (ids::amp::lowPreAsymmetry, "Amp Low Pre Asymmetry", -1.0f, 1.0f, 0.0f),
        ranged (ids::amp::lowSaturation, "Amp Low Saturation", 0.0f, 99.0f, 0.1f, 0.4f, 0.0f),
        plain (ids::amp::lowWet, "Amp Low Wet", 0.0f, 1.0f, 1.0f),
        plain (ids::amp::lowDry, "Amp Low Dry", 0.0f, 1.0f, 0.0f),
        plain (ids::amp::midPreAsymmetry, "Amp Mid Pre Asymmetry", -1.0f, 1.0f, 0.0f),
        ranged (ids::amp::midSaturation, "Amp Mid Saturation", 0.0f, 99.0f, 0.1f, 0.4f, 0.0f),
        plain (ids::amp::midWet, "Amp Mid Wet", 0.0f, 1.0f, 1.0f),
        plain (ids::amp::midDry, "Amp Mid Dry", 0.0f, 1.0f, 0.0f),
        plain (ids::amp::highPreAsymmetry, "Amp High Pre Asymmetry", -1.0f, 1.0f, 0.0f),
        ranged (ids::amp::highSaturation, "Amp High Saturation", 0.0f, 99.0f, 0.1f, 0.4f, 0.0f),
        plain (ids::amp::highWet, "Amp High Wet", 0.0f, 1.0f, 1.0f),
        plain (ids::amp::highDry, "Amp High Dry", 0.0f, 1.0f, 0.0f),
        plain (ids::amp::satMix, "Amp Sat Mix", 0.0f, 1.0f, 1.0f),
        plain (ids::amp::wsMix, "Amp WS Mix", 0.0f, 1.0f, 0.0f),
        plain (ids::amp::b, "Amp B", 0.01f, 99.0f, 1.0f),
        toggle (ids::amp::enabled, "Amp Enabled"),
    };

    // The cabinet table is cut in two so that the numbered peaks land between the low shelf and
    // the high shelf in host order.
    constexpr Row cabRowsBeforePeaks[] {
        toggle (ids::cab::enabled, "Cab Enabled"),
        frequency (ids::cab::hpFreq, "Cab HP Freq", 20.0f, 200.0f, 60.0f),
        plain (ids::cab::hpQ, "Cab HP Q", 0.4f, 2.0f, 0.8f),
        choice (ids::cab::hpCascade, "Cab HP Cascade", cascadeSlopes, 1),
        frequency (ids::cab::lowShelfFreq, "Cab Low Shelf Freq", 40.0f, 200.0f, 120.0f),
        ranged (ids::cab::lowShelfGain, "Cab Low Shelf Gain", -6.0f, 6.0f, 0.1f, 1.0f, 3.0f),
        plain (ids::cab::lowShelfQ, "Cab Low Shelf Q", 0.3f, 2.0f, 0.7f),
    };

    // The default cabinet voicing: each peak keeps to its own band, and neighbouring bands overlap.
    struct CabPeak
    {
        // These two bound what the host can set, and freq, the default, must lie between them. The
        // limits for gain and Q are the same for each peak and sit in addCabParameters: -12 to 12
        // and 0.3 to 8.
        float freqStart;
        float freqEnd;
        float freq;
        float gain;
        float q;
    };

    // Position gives the peak number, so the first entry becomes "Cab Peak 1". Inserting an entry
    // renumbers the ones after it and hands their IDs to different peaks. Because ranges overlap,
    // as 100 to 300 and 200 to 500 do, neighbouring peaks can be set to cross.
    constexpr CabPeak cabPeaks[] {
        { 100.0f, 300.0f, 220.0f, -3.0f, 5.0f },
        { 200.0f, 500.0f, 400.0f, -2.0f, 1.0f },
        { 400.0f, 1000.0f, 500.0f, -3.4f, 4.0f },
        { 600.0f, 1200.0f, 800.0f, -2.4f, 5.0f },
        { 1000.0f, 2000.0f, 1200.0f, -6.0f, 6.0f },
        { 1200.0f, 2400.0f, 1500.0f, -6.0f, 6.6f },
        { 1400.0f, 2600.0f, 1600.0f, -3.0f, 2.0f },
        { 2200.0f, 3400.0f, 2300.0f, 5.0f, 4.0f },
        { 3000.0f, 4600.0f, 3200.0f, 4.0f, 3.0f },
    };

    constexpr Row cabRowsAfterPeaks[] {
        frequency (ids::cab::highShelfFreq, "Cab High Shelf Freq", 2000.0f, 8000.0f, 3600.0f),
        ranged (ids::cab::highShelfGain, "Cab High Shelf Gain", -12.0f, 6.0f, 0.1f, 1.0f, 3.0f),
        plain (ids::cab::highShelfQ, "Cab High Shelf Q", 0.3f, 2.0f, 0.707f),
        frequency (ids::cab::lpFreq, "Cab LP Freq", 3000.0f, 8000.0f, 5200.0f),
        plain (ids::cab::lpQ, "Cab LP Q", 0.4f, 2.0f, 0.8f),
        choice (ids::cab::lpCascade, "Cab LP Cascade", cascadeSlopes, 2),
        ranged (ids::cab::volume, "Cab Volume", -24.0f, 24.0f, 0.1f, 1.0f, 0.0f),
    };

    // Enabled is the only bool here. The button rows respond to a rise, so a value left at 1 has
    // to drop again before it can cause another action.
    constexpr Row testPlayerRows[] {
        toggle (ids::testPlayer::enabled, "Test Player Enabled"),
        gainDb (ids::testPlayer::gain, "Test Player Gain"),
        trigger (ids::testPlayer::play, "Test Player Play"),
        trigger (ids::testPlayer::reverse, "Test Player Reverse"),
        trigger (ids::testPlayer::record, "Test Player Record"),
        trigger (ids::testPlayer::halfSpeed, "Test Player Half Speed"),
        trigger (ids::testPlayer::doubleSpeed, "Test Player Double Speed"),
        trigger (ids::testPlayer::prevFile, "Test Player Prev File"),
        trigger (ids::testPlayer::nextFile, "Test Player Next File"),
    };

    // The sweep and vinyl settings are registered whatever type is chosen. The 0.5 skew on sweep
    // time puts 0.1 + 29.9 * 0.25, about 7.6, at half travel.
    constexpr Row testGeneratorRows[] {
        toggle (ids::testGenerator::enabled, "Test Gen Enabled"),
        choice (ids::testGenerator::type, "Test Gen Type", generatorTypes, 0),
        frequency (ids::testGenerator::frequency, "Test Gen Frequency", 20.0f, 20000.0f, 440.0f),
        gainDb (ids::testGenerator::gain, "Test Gen Gain"),
        ranged (ids::testGenerator::sweepTime, "Test Gen Sweep Time", 0.1f, 30.0f, 0.1f, 0.5f, 1.0f),
        choice (ids::testGenerator::sweepDir, "Test Gen Sweep Dir", sweepDirections, 0),
        ranged (ids::testGenerator::vinylWear, "Test Gen Vinyl Wear", 0.0f, 100.0f, 1.0f, 1.0f, 50.0f),
    };

    // The filter limits repeat those of hpLpRows and delayRows as literals, so a change meant for
    // all three has to be made in each table.
    constexpr Row reverbRows[] {
        plain (ids::reverb::roomSize, "Reverb Room Size", 0.0f, 1.0f, 0.5f),
        plain (ids::reverb::damping, "Reverb Damping", 0.0f, 1.0f, 1.0f),
        plain (ids::reverb::width, "Reverb Width", 0.0f, 1.0f, 1.0f),
        toggle (ids::reverb::enabled, "Reverb Enabled"),
        toggle (ids::reverb::spillover, "Reverb Spillover"),
        frequency (ids::reverb::hpfFreq, "Reverb HPF Freq", 20.0f, 20000.0f, 20.0f),
        frequency (ids::reverb::lpfFreq, "Reverb LPF Freq", 20.0f, 20000.0f, 20000.0f),
        plain (ids::reverb::filterQ, "Reverb Filter Q", 0.5f, 10.0f, 0.707f),
        plain (ids::reverb::mix, "Reverb Mix", 0.0f, 1.0f, 0.3f),
    };

    // The times have no skew, so half travel is about 2500. Feedback reaches 1 here, unlike the
    // 0.95 limit of the flanger and phaser.
    constexpr Row delayRows[] {
        plain (ids::delay::leftTime, "Delay Left Time", 1.0f, 5000.0f, 500.0f),
        plain (ids::delay::rightTime, "Delay Right Time", 1.0f, 5000.0f, 500.0f),
        plain (ids::delay::feedback, "Delay Feedback", 0.0f, 1.0f, 0.5f),
        frequency (ids::delay::hpfFreq, "Delay HPF Freq", 20.0f, 20000.0f, 20.0f),
        frequency (ids::delay::lpfFreq, "Delay LPF Freq", 20.0f, 20000.0f, 20000.0f),
        plain (ids::delay::filterQ, "Delay Filter Q", 0.5f, 10.0f, 0.707f),
        plain (ids::delay::mix, "Delay Mix", 0.0f, 1.0f, 0.25f),
        toggle (ids::delay::enabled, "Delay Enabled"),
        toggle (ids::delay::spillover, "Delay Spillover"),
        toggle (ids::delay::tempoSync, "Delay Tempo Sync"),
        toggle (ids::delay::timeLinked, "Delay Time Linked", true),
        choice (ids::delay::leftNoteValue, "Delay Left Note Value", noteValues, 7),
        choice (ids::delay::rightNoteValue, "Delay Right Note Value", noteValues, 7),
    };

    // The button rows here and those of the advanced looper have separate IDs, and both sets are
    // registered whichever Mode is selected.
    constexpr Row looperRows[] {
        trigger (ids::looper::record, "Looper Record"),
        trigger (ids::looper::play, "Looper Play"),
        trigger (ids::looper::reverse, "Looper Reverse"),
        trigger (ids::looper::halfSpeed, "Looper Half Speed"),
        trigger (ids::looper::doubleSpeed, "Looper Double Speed"),
        gainDb (ids::looper::gain, "Looper Gain"),
        toggle (ids::looper::displayLargeIcons, "Looper Display Large Icons"),
        toggle (ids::looper::limiterSwapped, "Looper Limiter Swapped"),
        choice (ids::looper::mode, "Looper Mode", looperModes, 0),
    };

    // Ends with the main gain, so the numbered slot gains follow directly after it.
    constexpr Row advancedLooperRowsBeforeSlotGains[] {
        trigger (ids::advancedLooper::record, "Adv Looper Record"),
        trigger (ids::advancedLooper::play, "Adv Looper Play"),
        trigger (ids::advancedLooper::reverse, "Adv Looper Reverse"),
        trigger (ids::advancedLooper::halfSpeed, "Adv Looper Half Speed"),
        trigger (ids::advancedLooper::doubleSpeed, "Adv Looper Double Speed"),
        trigger (ids::advancedLooper::slotNext, "Adv Looper Slot Next"),
        trigger (ids::advancedLooper::slotPrev, "Adv Looper Slot Prev"),
        gainDb (ids::advancedLooper::mainGain, "Adv Looper Main Gain"),
    };

    // A larger count adds gains ahead of Tied Buffers and shifts the parameters that come after
    // them.
    constexpr int numAdvancedLooperSlots = ids::advancedLooper::numSlots;

    constexpr Row advancedLooperRowsAfterSlotGains[] {
        toggle (ids::advancedLooper::tiedBuffers, "Adv Looper Tied Buffers"),
    };

    // The note parameter is not in this table because a Row has no field for text functions;
    // addGlobalModulationParameters appends it after these rows.
    constexpr Row globalModulationRows[] {
        ranged (ids::globalModulation::rate, "Global Mod Rate", 0.0f, 99.0f, 0.01f, 0.4f, 7.83f),
        ranged (ids::globalModulation::smoothing, "Global Mod Smoothing", 0.0f, 500.0f, 1.0f, 1.0f, 42.0f),
        toggle (ids::globalModulation::tempoSync, "Global Mod Tempo Sync"),
    };

    // The only Enabled row in these tables that starts on.
    constexpr Row limiterRows[] {
        plain (ids::limiter::threshold, "Limiter Threshold", -60.0f, 0.0f, -1.0f),
        plain (ids::limiter::attack, "Limiter Attack", 0.1f, 10.0f, 0.5f),
        plain (ids::limiter::release, "Limiter Release", 10.0f, 1000.0f, 100.0f),
        plain (ids::limiter::makeup, "Limiter Makeup", -12.0f, 12.0f, 0.0f),
        toggle (ids::limiter::enabled, "Limiter Enabled", true),
    };

    // Entries 0 to 5 of the ID array stand for slots A to F, and only A starts on. They are six
    // independent bools, so the layout itself does not keep two from being on together.
    constexpr Row slotRows[] {
        toggle (ids::slots::select[0], "Select Slot A", true),
        toggle (ids::slots::select[1], "Select Slot B"),
        toggle (ids::slots::select[2], "Select Slot C"),
        toggle (ids::slots::select[3], "Select Slot D"),
        toggle (ids::slots::select[4], "Select Slot E"),
        toggle (ids::slots::select[5], "Select Slot F"),
        trigger (ids::slots::snapshotPrev, "Snapshot Slot Prev"),
        trigger (ids::slots::snapshotNext, "Snapshot Slot Next"),
    };
} // namespace

// The call order below becomes the list order. Instances of a family need not be neighbours: the
// second compressor, flanger, phaser and wah come after the tremolo. A family added anywhere but
// the end shifts the ones behind it, which matters to hosts that address parameters by index.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    ParameterList list;

    addGlobalParameters (list);
    addDenoiseParameters (list);
    addCompressorParameters (list, ids::prefix::compressor);
    addFlangerParameters (list, ids::prefix::flanger);
    addPhaserParameters (list, ids::prefix::phaser);
    addWahParameters (list, ids::prefix::wah);
    addTremoloParameters (list);
    // Uses the same table as the first compressor. JUCE requires unique parameter IDs, so the
    // prefix constants of paired families must differ.
    addCompressorParameters (list, ids::prefix::compressor2);
    addFlangerParameters (list, ids::prefix::flanger2);
    addPhaserParameters (list, ids::prefix::phaser2);
    addWahParameters (list, ids::prefix::wah2);
    addPitchShifterParameters (list, ids::prefix::pitchShifter);
    addHpLpParameters (list, ids::prefix::filter1);
    addEQSlotParameters (list, ids::prefix::eqSlot1);
    addGraphicEQParameters (list, ids::prefix::graphicEq1);
    addParametricEQParameters (list, ids::prefix::parametricEq1);
    addAmpParameters (list);
    addHpLpParameters (list, ids::prefix::filter2);
    addParametricEQParameters (list, ids::prefix::parametricEq2);
    addCabParameters (list);
    addEQSlotParameters (list, ids::prefix::eqSlot2);
    addGraphicEQParameters (list, ids::prefix::graphicEq2);
    addTestPlayerParameters (list);
    addTestGeneratorParameters (list);
    addReverbParameters (list);
    addDelayParameters (list);
    addLooperParameters (list);
    addAdvancedLooperParameters (list);
    addGlobalModulationParameters (list);
    addLimiterParameters (list);
    addSlotParameters (list);

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    // Moves each pointer out of the list, which is left holding nulls and must not be used for
    // parameters afterwards.
    layout.add (list.begin(), list.end());
    return layout;
}

void addGlobalParameters (ParameterList& list)
{
    appendRows (list, globalRows);
}

void addDenoiseParameters (ParameterList& list)
{
    appendRows (list, denoiseRows);
}

void addCompressorParameters (ParameterList& list, const juce::String& prefix)
{
    appendRows (list, compressorRows, capitalisedPrefix (prefix));
}

void addFlangerParameters (ParameterList& list, const juce::String& prefix)
{
    appendRows (list, flangerRows, capitalisedPrefix (prefix));
}

void addPhaserParameters (ParameterList& list, const juce::String& prefix)
{
    appendRows (list, phaserRows, capitalisedPrefix (prefix));
}

void addWahParameters (ParameterList& list, const juce::String& prefix)
{
    appendRows (list, wahRows, capitalisedPrefix (prefix));
}

void addTremoloParameters (ParameterList& list)
{
    appendRows (list, tremoloRows);
}

// Only the IDs follow the prefix. A second instance would get distinct IDs but the same display
// names as the first.
void addPitchShifterParameters (ParameterList& list, const juce::String& prefix)
{
    // The pitch shifter shows "PS" whatever prefix it is bound with.
    appendRows (list, pitchShifterRows, { prefix, "PS" });
}

void addHpLpParameters (ParameterList& list, const juce::String& prefix)
{
    appendRows (list, hpLpRows, capitalisedPrefix (prefix));
}

void addEQSlotParameters (ParameterList& list, const juce::String& prefix)
{
    appendRows (list, eqSlotRows, upperCasePrefix (prefix));
}

void addGraphicEQParameters (ParameterList& list, const juce::String& prefix)
{
    appendRows (list, graphicEQRows, upperCasePrefix (prefix));
}

// Adds one head row, five rows per band and three tail rows, so two bands would make 1 + 10 + 3 =
// 14 parameters. All of them share one upper-case display prefix.
void addParametricEQParameters (ParameterList& list, const juce::String& prefix)
{
    const auto naming = upperCasePrefix (prefix);
    appendRows (list, parametricHeadRows, naming);

    // Grouped by band, not by kind: "peq1Freq0" is shown as "PEQ1 Band 0 Freq".
    for (int band = 0; band < numParametricBands; ++band)
        for (const auto& row : parametricBandRows)
            list.push_back (makeParameter (row,
                                           naming.idPrefix + row.id + juce::String (band),
                                           naming.displayPrefix + " Band " + juce::String (band) + row.name));

    appendRows (list, parametricTailRows, naming);
}

void addAmpParameters (ParameterList& list)
{
    appendRows (list, ampRows);
}

// Adds 7 rows, then 3 for each of the 9 peaks, then 7 more, 41 parameters in all.
void addCabParameters (ParameterList& list)
{
    appendRows (list, cabRowsBeforePeaks);

    for (int number = 1; const auto& peak : cabPeaks)
    {
        // Rebuilt on each pass because the frequency limits and defaults come from the peak. The
        // array ends with the pass, which is fine because the parameters keep nothing that points
        // into it.
        const Row peakRows[] {
            frequency (ids::cab::peakFreq, " Freq", peak.freqStart, peak.freqEnd, peak.freq),
            ranged (ids::cab::peakGain, " Gain", -12.0f, 12.0f, 0.1f, 1.0f, peak.gain),
            plain (ids::cab::peakQ, " Q", 0.3f, 8.0f, peak.q),
        };
        // The number is part of both prefixes, so the second peak shows as "Cab Peak 2 Freq", "Cab
        // Peak 2 Gain" and "Cab Peak 2 Q".
        appendRows (list, peakRows, { ids::cab::peakPrefix + juce::String (number), "Cab Peak " + juce::String (number) });
        ++number;
    }

    appendRows (list, cabRowsAfterPeaks);
}

void addTestPlayerParameters (ParameterList& list)
{
    appendRows (list, testPlayerRows);
}

void addTestGeneratorParameters (ParameterList& list)
{
    appendRows (list, testGeneratorRows);
}

void addReverbParameters (ParameterList& list)
{
    appendRows (list, reverbRows);
}

void addDelayParameters (ParameterList& list)
{
    appendRows (list, delayRows);
}

void addLooperParameters (ParameterList& list)
{
    appendRows (list, looperRows);
}

void addAdvancedLooperParameters (ParameterList& list)
{
    appendRows (list, advancedLooperRowsBeforeSlotGains);

    // Slot gains count from 0 in the ID and from 1 in the display name.
    constexpr auto slotGain = gainDb ("", "");

    // One row serves all slots, since makeParameter takes only the range and default from it and
    // gets the ID and name as arguments.
    for (int slot = 0; slot < numAdvancedLooperSlots; ++slot)
        list.push_back (makeParameter (slotGain,
                                       ids::advancedLooper::slotGainPrefix + juce::String (slot),
                                       "Adv Looper Slot " + juce::String (slot + 1) + " Gain"));

    appendRows (list, advancedLooperRowsAfterSlotGains);
}

// Adds the table rows first and then the note parameter by hand. Its default of 7 needs a note
// table of at least eight entries. The two text functions have to mirror each other, so that text
// shown for an index leads back to that index when typed in.
void addGlobalModulationParameters (ParameterList& list)
{
    appendRows (list, globalModulationRows);

    // The one parameter with a text function of its own: hosts show the note name, not the index.
    list.push_back (std::make_unique<juce::AudioParameterInt> (juce::ParameterID { ids::globalModulation::noteValue, 1 },
                                                               "Global Mod Note",
                                                               0,
                                                               numNoteValues - 1,
                                                               7,
                                                               juce::AudioParameterIntAttributes()
                                                                   .withStringFromValueFunction (noteValueName)
                                                                   .withValueFromStringFunction (noteValueIndexFromText)));
}

void addLimiterParameters (ParameterList& list)
{
    appendRows (list, limiterRows);
}

void addSlotParameters (ParameterList& list)
{
    appendRows (list, slotRows);
}
} // namespace zu

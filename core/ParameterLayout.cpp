#include "core/ParameterLayout.h"
#include "core/NoteValues.h"

#include <algorithm>
#include <span>

namespace zu
{
namespace
{
using Choices = std::span<const char* const>;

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
    const char* id;
    const char* name;
    float start;
    float end;
    float interval;
    float skew;
    float defaultValue;
    Choices choices {};
};

constexpr Row ranged (const char* id, const char* name, float start, float end, float interval, float skew, float defaultValue)
{
    return { Kind::decimal, id, name, start, end, interval, skew, defaultValue };
}

// A range given only by its ends is the framework's own minimum/maximum range: a 0.01 grid, no skew.
constexpr Row plain (const char* id, const char* name, float start, float end, float defaultValue)
{
    return ranged (id, name, start, end, 0.01f, 1.0f, defaultValue);
}

constexpr Row frequency (const char* id, const char* name, float start, float end, float defaultValue)
{
    return ranged (id, name, start, end, 1.0f, 0.3f, defaultValue);
}

constexpr Row gainDb (const char* id, const char* name)
{
    return ranged (id, name, -48.0f, 12.0f, 0.1f, 1.0f, 0.0f);
}

// A host-automatable button: its readers act when the value rises above 0.5.
constexpr Row trigger (const char* id, const char* name)
{
    return plain (id, name, 0.0f, 1.0f, 0.0f);
}

constexpr Row toggle (const char* id, const char* name, bool defaultValue = false)
{
    return { Kind::toggle, id, name, 0.0f, 1.0f, 1.0f, 1.0f, defaultValue ? 1.0f : 0.0f };
}

constexpr Row integer (const char* id, const char* name, int minimum, int maximum, int defaultValue)
{
    return { Kind::integer, id, name, (float) minimum, (float) maximum, 1.0f, 1.0f, (float) defaultValue };
}

constexpr Row choice (const char* id, const char* name, Choices choices, int defaultIndex)
{
    return { Kind::choice, id, name, 0.0f, 1.0f, 1.0f, 1.0f, (float) defaultIndex, choices };
}

std::unique_ptr<juce::RangedAudioParameter> makeParameter (const Row& row, const juce::String& id, const juce::String& name)
{
    const juce::ParameterID parameterID { id, 1 };

    switch (row.kind)
    {
        case Kind::decimal:
            return std::make_unique<juce::AudioParameterFloat> (parameterID, name,
                                                                juce::NormalisableRange<float> (row.start, row.end, row.interval, row.skew),
                                                                row.defaultValue);
        case Kind::choice:
            return std::make_unique<juce::AudioParameterChoice> (parameterID, name,
                                                                 juce::StringArray (row.choices.data(), (int) row.choices.size()),
                                                                 (int) row.defaultValue);
        case Kind::toggle:
            return std::make_unique<juce::AudioParameterBool> (parameterID, name, row.defaultValue > 0.5f);
        case Kind::integer:
            return std::make_unique<juce::AudioParameterInt> (parameterID, name, (int) row.start, (int) row.end, (int) row.defaultValue);
    }

    jassertfalse;
    return {};
}

// How a family's IDs and display names begin; families without instances leave both empty.
struct Naming
{
    juce::String idPrefix;
    juce::String displayPrefix;
};

Naming capitalisedPrefix (const juce::String& prefix)
{
    return { prefix, prefix.substring (0, 1).toUpperCase() + prefix.substring (1) };
}

Naming upperCasePrefix (const juce::String& prefix)
{
    return { prefix, prefix.toUpperCase() };
}

void appendRows (ParameterList& list, std::span<const Row> rows, const Naming& naming = {})
{
    for (const auto& row : rows)
        list.push_back (makeParameter (row, naming.idPrefix + row.id, naming.displayPrefix + row.name));
}

constexpr const char* sweepWaveforms[] { "Sine", "Triangle", "Square", "Sawtooth" };
constexpr const char* sweepModes[] { "Normal", "Barberpole Up", "Barberpole Down" };
constexpr const char* pitchAlgorithms[] { "Octaver", "Signalsmith" };
constexpr const char* eqSlotModes[] { "Graphic EQ", "Parametric EQ" };
constexpr const char* spectrumModes[] { "Off", "Pre", "Post", "Both" };
constexpr const char* graphicBandCounts[] { "10", "15", "31", "61", "121" };
constexpr const char* bandTypes[] { "Off", "HP", "HP 6dB", "Low Shelf", "BP", "AP", "AP 6dB", "Notch", "Peak", "High Shelf", "LP 6dB", "LP" };
constexpr const char* cascadeSlopes[] { "12dB", "24dB", "48dB", "96dB" };
constexpr const char* generatorTypes[] { "Off", "White", "Pink", "Blue", "Brown", "Violet", "Grey", "Green", "Orange", "Black",
                                         "Velvet", "Vinyl", "Sine", "Triangle", "Saw", "Square", "Sweep Lin", "Sweep Log", "Impulse", "Step" };
constexpr const char* sweepDirections[] { "Up", "Down", "Ping-Pong" };
constexpr const char* looperModes[] { "looper", "advanced looper" };

constexpr Choices noteValues { noteValueNames };

constexpr Row globalRows[] {
    plain ("inputGain", "Input Gain", -48.0f, 48.0f, 0.0f),
    plain ("outputGain", "Output Gain", -24.0f, 24.0f, 0.0f),
    plain ("outputPan", "Output Pan", -1.0f, 1.0f, 0.0f),
    toggle ("invertRight", "Invert Right"),
    integer ("delayRightSamples", "Delay Right Samples", 0, 999, 0),
    toggle ("tunerEnabled", "Tuner Enabled"),
    toggle ("learnNoise", "Learn Noise"),
};

constexpr Row denoiseRows[] {
    toggle ("denoiseEnabled", "Denoise Enabled"),
    plain ("denoiseFilterBandThreshold", "Denoise Threshold", 0.0f, 48.0f, 24.0f),
    plain ("denoiseRatio", "Denoise Ratio", 1.0f, 100.0f, 3.0f),
    plain ("denoiseAttack", "Denoise Attack", 0.1f, 100.0f, 1.0f),
    plain ("denoiseRelease", "Denoise Release", 10.0f, 1000.0f, 10.0f),
};

constexpr Row compressorRows[] {
    plain ("Threshold", " Threshold", -60.0f, 0.0f, -12.0f),
    plain ("Ratio", " Ratio", 1.0f, 20.0f, 4.0f),
    plain ("Attack", " Attack", 0.1f, 100.0f, 10.0f),
    plain ("Release", " Release", 10.0f, 1000.0f, 100.0f),
    plain ("Makeup", " Makeup", -12.0f, 24.0f, 12.0f),
    toggle ("AutoMakeup", " Auto Makeup"),
    toggle ("Enabled", " Enabled"),
    plain ("Knee", " Knee", 0.0f, 12.0f, 6.0f),
    plain ("FeedforwardBackward", " FF/FB", 0.0f, 1.0f, 0.5f),
    plain ("PeakRms", " Peak/RMS", 0.0f, 1.0f, 0.5f),
    plain ("ParallelMix", " Parallel Mix", 0.0f, 1.0f, 0.5f),
    toggle ("ProgramRelease", " Program Release"),
    toggle ("AutoAttack", " Auto Attack"),
};

constexpr Row flangerRows[] {
    plain ("MinDelay", " Min Delay", 0.0f, 66.0f, 1.0f),
    plain ("MaxDelay", " Max Delay", 0.0f, 66.0f, 5.0f),
    plain ("Feedback", " Feedback", -0.95f, 0.95f, 0.0f),
    plain ("Mix", " Mix", 0.0f, 1.0f, 0.5f),
    choice ("Waveform", " Waveform", sweepWaveforms, 0),
    choice ("Mode", " Mode", sweepModes, 0),
    toggle ("Enabled", " Enabled"),
    plain ("LeftRate", " L Rate", 0.1f, 10.0f, 1.0f),
    plain ("RightRate", " R Rate", 0.1f, 10.0f, 1.0f),
    toggle ("TempoSync", " Tempo Sync"),
    choice ("LeftNoteValue", " L Note", noteValues, 6),
    choice ("RightNoteValue", " R Note", noteValues, 6),
    toggle ("RateLinked", " Rate Linked", true),
};

constexpr Row phaserRows[] {
    frequency ("MinFrequency", " Min Freq", 20.0f, 22000.0f, 195.0f),
    frequency ("MaxFrequency", " Max Freq", 20.0f, 22000.0f, 2000.0f),
    plain ("Feedback", " Feedback", -0.95f, 0.95f, 0.0f),
    plain ("Mix", " Mix", 0.0f, 1.0f, 0.5f),
    integer ("Stages", " Stages", 2, 12, 6),
    choice ("Waveform", " Waveform", sweepWaveforms, 0),
    choice ("Mode", " Mode", sweepModes, 0),
    toggle ("Enabled", " Enabled"),
    plain ("LeftRate", " L Rate", 0.01f, 66.0f, 1.0f),
    plain ("RightRate", " R Rate", 0.01f, 66.0f, 1.0f),
    toggle ("TempoSync", " Tempo Sync"),
    choice ("LeftNoteValue", " L Note", noteValues, 6),
    choice ("RightNoteValue", " R Note", noteValues, 6),
    toggle ("RateLinked", " Rate Linked", true),
};

constexpr Row wahRows[] {
    plain ("Position", " Position", 0.0f, 1.0f, 0.5f),
    plain ("Q", " Q", 1.0f, 20.0f, 5.0f),
    frequency ("MinFreq", " Min Freq", 20.0f, 22000.0f, 400.0f),
    frequency ("MaxFreq", " Max Freq", 20.0f, 22000.0f, 2500.0f),
    plain ("Mix", " Mix", 0.0f, 1.0f, 1.0f),
    toggle ("Enabled", " Enabled"),
};

constexpr Row tremoloRows[] {
    plain ("tremoloLeftRate", "Tremolo Left Rate", 0.1f, 20.0f, 5.0f),
    plain ("tremoloRightRate", "Tremolo Right Rate", 0.1f, 20.0f, 5.0f),
    plain ("tremoloDepth", "Tremolo Depth", 0.0f, 1.0f, 0.5f),
    integer ("tremoloWaveform", "Tremolo Waveform", 0, 2, 0),
    toggle ("tremoloEnabled", "Tremolo Enabled"),
    toggle ("tremoloTempoSync", "Tremolo Tempo Sync"),
    toggle ("tremoloRateLinked", "Tremolo Rate Linked", true),
    choice ("tremoloLeftNoteValue", "Tremolo Left Note Value", noteValues, 7),
    choice ("tremoloRightNoteValue", "Tremolo Right Note Value", noteValues, 7),
};

constexpr Row pitchShifterRows[] {
    choice ("Algorithm", " Algorithm", pitchAlgorithms, 0),
    plain ("Semitones", " Semitones", -24.0f, 24.0f, 0.0f),
    toggle ("Enabled", " Enabled"),
    plain ("OctMinus2", " Oct-2 Mix", 0.0f, 1.0f, 0.0f),
    plain ("OctMinus1", " Oct-1 Mix", 0.0f, 1.0f, 0.0f),
    plain ("OctBase", " Oct0 Mix", 0.0f, 1.0f, 0.5f),
    plain ("OctPlus1", " Oct+1 Mix", 0.0f, 1.0f, 0.0f),
    plain ("OctPlus2", " Oct+2 Mix", 0.0f, 1.0f, 0.0f),
    plain ("OctaverDry", " Oct Dry", 0.0f, 1.0f, 0.0f),
    toggle ("OctaverDelayDry", " Oct Delay Dry"),
    integer ("SignalsmithBlockSamples", " Ssm Block", 0, 10000, 0),
    integer ("SignalsmithIntervalSamples", " Ssm Interval", 0, 5000, 0),
    toggle ("SignalsmithSplitComputation", " Ssm Split"),
    plain ("SignalsmithTonalityLimit", " Ssm Tonality", 0.0f, 20000.0f, 8000.0f),
    plain ("SignalsmithFormantFactor", " Ssm Formant", 0.5f, 2.0f, 1.0f),
    toggle ("SignalsmithFormantCompensate", " Ssm Formant Comp"),
    plain ("SignalsmithFormantBase", " Ssm Formant Base", 0.0f, 500.0f, 100.0f),
    plain ("SignalsmithDry", " Ssm Dry", 0.0f, 1.0f, 0.0f),
    toggle ("SignalsmithDelayDry", " Ssm Delay Dry"),
    plain ("ResampleCrossfadeMs", " Resample Crossfade", 2.0f, 20.0f, 5.0f),
};

constexpr Row hpLpRows[] {
    frequency ("HPFFreq", " HPF Freq", 20.0f, 20000.0f, 20.0f),
    frequency ("LPFFreq", " LPF Freq", 20.0f, 20000.0f, 20000.0f),
    plain ("FilterQ", " Filter Q", 0.5f, 10.0f, 0.707f),
    toggle ("Enabled", " Enabled"),
};

constexpr Row eqSlotRows[] {
    toggle ("Enabled", " Enabled"),
    choice ("Mode", " Mode", eqSlotModes, 0),
    choice ("FFTMode", " FFT Mode", spectrumModes, 0),
};

constexpr Row graphicEQRows[] {
    plain ("Strength", " Strength", 0.0f, 48.0f, 12.0f),
    ranged ("Q", " Q", 0.5f, 24.0f, 0.1f, 0.5f, 8.0f),
    plain ("Output", " Output", -48.0f, 48.0f, 0.0f),
    choice ("Bands", " Bands", graphicBandCounts, 2),
};

constexpr int numParametricBands = 32;

constexpr Row parametricHeadRows[] {
    integer ("NumBands", " Num Bands", 0, numParametricBands, 0),
};

constexpr Row parametricBandRows[] {
    choice ("Type", " Type", bandTypes, 8),
    frequency ("Freq", " Freq", 20.0f, 20000.0f, 1000.0f),
    plain ("Gain", " Gain", -1.0f, 1.0f, 0.0f),
    plain ("Q", " Q", 0.1f, 1.0f, 0.5f),
    toggle ("Active", " Active", true),
};

constexpr Row parametricTailRows[] {
    plain ("Output", " Output", -24.0f, 24.0f, 0.0f),
    ranged ("GlobalQ", " Global Q", 0.1f, 18.0f, 0.01f, 0.5f, 1.0f),
    ranged ("GlobalGain", " Global Gain", 0.0f, 48.0f, 0.1f, 1.0f, 24.0f),
};

constexpr Row ampRows[] {
    frequency ("ampLowMidSplit", "Amp Low-Mid Split", 20.0f, 22000.0f, 333.0f),
    frequency ("ampMidHighSplit", "Amp Mid-High Split", 20.0f, 22000.0f, 4000.0f),
    plain ("ampLowPreAsymmetry", "Amp Low Pre Asymmetry", -1.0f, 1.0f, 0.0f),
    ranged ("ampLowSaturation", "Amp Low Saturation", 0.0f, 99.0f, 0.1f, 0.4f, 0.0f),
    plain ("ampLowWet", "Amp Low Wet", 0.0f, 1.0f, 1.0f),
    plain ("ampLowDry", "Amp Low Dry", 0.0f, 1.0f, 0.0f),
    plain ("ampMidPreAsymmetry", "Amp Mid Pre Asymmetry", -1.0f, 1.0f, 0.0f),
    ranged ("ampMidSaturation", "Amp Mid Saturation", 0.0f, 99.0f, 0.1f, 0.4f, 0.0f),
    plain ("ampMidWet", "Amp Mid Wet", 0.0f, 1.0f, 1.0f),
    plain ("ampMidDry", "Amp Mid Dry", 0.0f, 1.0f, 0.0f),
    plain ("ampHighPreAsymmetry", "Amp High Pre Asymmetry", -1.0f, 1.0f, 0.0f),
    ranged ("ampHighSaturation", "Amp High Saturation", 0.0f, 99.0f, 0.1f, 0.4f, 0.0f),
    plain ("ampHighWet", "Amp High Wet", 0.0f, 1.0f, 1.0f),
    plain ("ampHighDry", "Amp High Dry", 0.0f, 1.0f, 0.0f),
    plain ("ampSatMix", "Amp Sat Mix", 0.0f, 1.0f, 1.0f),
    plain ("ampWsMix", "Amp WS Mix", 0.0f, 1.0f, 0.0f),
    plain ("ampB", "Amp B", 0.01f, 99.0f, 1.0f),
    toggle ("ampEnabled", "Amp Enabled"),
};

constexpr Row cabRowsBeforePeaks[] {
    toggle ("cabEnabled", "Cab Enabled"),
    frequency ("cabHPFreq", "Cab HP Freq", 20.0f, 200.0f, 60.0f),
    plain ("cabHPQ", "Cab HP Q", 0.4f, 2.0f, 0.8f),
    choice ("cabHPCascade", "Cab HP Cascade", cascadeSlopes, 1),
    frequency ("cabLowShelfFreq", "Cab Low Shelf Freq", 40.0f, 200.0f, 120.0f),
    ranged ("cabLowShelfGain", "Cab Low Shelf Gain", -6.0f, 6.0f, 0.1f, 1.0f, 3.0f),
    plain ("cabLowShelfQ", "Cab Low Shelf Q", 0.3f, 2.0f, 0.7f),
};

// The default cabinet voicing: each peak keeps to its own band, and neighbouring bands overlap.
struct CabPeak
{
    float freqStart;
    float freqEnd;
    float freq;
    float gain;
    float q;
};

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
    frequency ("cabHighShelfFreq", "Cab High Shelf Freq", 2000.0f, 8000.0f, 3600.0f),
    ranged ("cabHighShelfGain", "Cab High Shelf Gain", -12.0f, 6.0f, 0.1f, 1.0f, 3.0f),
    plain ("cabHighShelfQ", "Cab High Shelf Q", 0.3f, 2.0f, 0.707f),
    frequency ("cabLPFreq", "Cab LP Freq", 3000.0f, 8000.0f, 5200.0f),
    plain ("cabLPQ", "Cab LP Q", 0.4f, 2.0f, 0.8f),
    choice ("cabLPCascade", "Cab LP Cascade", cascadeSlopes, 2),
    ranged ("cabVolume", "Cab Volume", -24.0f, 24.0f, 0.1f, 1.0f, 0.0f),
};

constexpr Row testPlayerRows[] {
    toggle ("testPlayerEnabled", "Test Player Enabled"),
    gainDb ("testPlayerGain", "Test Player Gain"),
    trigger ("testPlayerPlay", "Test Player Play"),
    trigger ("testPlayerReverse", "Test Player Reverse"),
    trigger ("testPlayerRecord", "Test Player Record"),
    trigger ("testPlayerHalfSpeed", "Test Player Half Speed"),
    trigger ("testPlayerDoubleSpeed", "Test Player Double Speed"),
    trigger ("testPlayerPrevFile", "Test Player Prev File"),
    trigger ("testPlayerNextFile", "Test Player Next File"),
};

constexpr Row testGeneratorRows[] {
    toggle ("testGenEnabled", "Test Gen Enabled"),
    choice ("testGenType", "Test Gen Type", generatorTypes, 0),
    frequency ("testGenFrequency", "Test Gen Frequency", 20.0f, 20000.0f, 440.0f),
    gainDb ("testGenGain", "Test Gen Gain"),
    ranged ("testGenSweepTime", "Test Gen Sweep Time", 0.1f, 30.0f, 0.1f, 0.5f, 1.0f),
    choice ("testGenSweepDir", "Test Gen Sweep Dir", sweepDirections, 0),
    ranged ("testGenVinylWear", "Test Gen Vinyl Wear", 0.0f, 100.0f, 1.0f, 1.0f, 50.0f),
};

constexpr Row reverbRows[] {
    plain ("reverbRoomSize", "Reverb Room Size", 0.0f, 1.0f, 0.5f),
    plain ("reverbDamping", "Reverb Damping", 0.0f, 1.0f, 1.0f),
    plain ("reverbWidth", "Reverb Width", 0.0f, 1.0f, 1.0f),
    toggle ("reverbEnabled", "Reverb Enabled"),
    toggle ("reverbSpillover", "Reverb Spillover"),
    frequency ("reverbHPFFreq", "Reverb HPF Freq", 20.0f, 20000.0f, 20.0f),
    frequency ("reverbLPFFreq", "Reverb LPF Freq", 20.0f, 20000.0f, 20000.0f),
    plain ("reverbFilterQ", "Reverb Filter Q", 0.5f, 10.0f, 0.707f),
    plain ("reverbMix", "Reverb Mix", 0.0f, 1.0f, 0.3f),
};

constexpr Row delayRows[] {
    plain ("delayLeftTime", "Delay Left Time", 1.0f, 5000.0f, 500.0f),
    plain ("delayRightTime", "Delay Right Time", 1.0f, 5000.0f, 500.0f),
    plain ("delayFeedback", "Delay Feedback", 0.0f, 1.0f, 0.5f),
    frequency ("delayHPFFreq", "Delay HPF Freq", 20.0f, 20000.0f, 20.0f),
    frequency ("delayLPFFreq", "Delay LPF Freq", 20.0f, 20000.0f, 20000.0f),
    plain ("delayFilterQ", "Delay Filter Q", 0.5f, 10.0f, 0.707f),
    plain ("delayMix", "Delay Mix", 0.0f, 1.0f, 0.25f),
    toggle ("delayEnabled", "Delay Enabled"),
    toggle ("delaySpillover", "Delay Spillover"),
    toggle ("delayTempoSync", "Delay Tempo Sync"),
    toggle ("delayTimeLinked", "Delay Time Linked", true),
    choice ("delayLeftNoteValue", "Delay Left Note Value", noteValues, 7),
    choice ("delayRightNoteValue", "Delay Right Note Value", noteValues, 7),
};

constexpr Row looperRows[] {
    trigger ("looperRecord", "Looper Record"),
    trigger ("looperPlay", "Looper Play"),
    trigger ("looperReverse", "Looper Reverse"),
    trigger ("looperHalfSpeed", "Looper Half Speed"),
    trigger ("looperDoubleSpeed", "Looper Double Speed"),
    gainDb ("looperGain", "Looper Gain"),
    toggle ("looperDisplayLargeIcons", "Looper Display Large Icons"),
    toggle ("looperLimiterSwapped", "Looper Limiter Swapped"),
    choice ("looperMode", "Looper Mode", looperModes, 0),
};

constexpr Row advancedLooperRowsBeforeSlotGains[] {
    trigger ("advLoopRecord", "Adv Looper Record"),
    trigger ("advLoopPlay", "Adv Looper Play"),
    trigger ("advLoopReverse", "Adv Looper Reverse"),
    trigger ("advLoopHalfSpeed", "Adv Looper Half Speed"),
    trigger ("advLoopDoubleSpeed", "Adv Looper Double Speed"),
    trigger ("advLoopSlotNext", "Adv Looper Slot Next"),
    trigger ("advLoopSlotPrev", "Adv Looper Slot Prev"),
    gainDb ("advLoopMainGain", "Adv Looper Main Gain"),
};

constexpr int numAdvancedLooperSlots = 6;

constexpr Row advancedLooperRowsAfterSlotGains[] {
    toggle ("advLoopTiedBuffers", "Adv Looper Tied Buffers"),
};

constexpr Row globalModulationRows[] {
    ranged ("globalModRate", "Global Mod Rate", 0.0f, 99.0f, 0.01f, 0.4f, 7.83f),
    ranged ("globalModSmoothing", "Global Mod Smoothing", 0.0f, 500.0f, 1.0f, 1.0f, 42.0f),
    toggle ("globalModTempoSync", "Global Mod Tempo Sync"),
};

constexpr Row limiterRows[] {
    plain ("limiterThreshold", "Limiter Threshold", -60.0f, 0.0f, -1.0f),
    plain ("limiterAttack", "Limiter Attack", 0.1f, 10.0f, 0.5f),
    plain ("limiterRelease", "Limiter Release", 10.0f, 1000.0f, 100.0f),
    plain ("limiterMakeup", "Limiter Makeup", -12.0f, 12.0f, 0.0f),
    toggle ("limiterEnabled", "Limiter Enabled", true),
};

constexpr Row slotRows[] {
    toggle ("selectSlotA", "Select Slot A", true),
    toggle ("selectSlotB", "Select Slot B"),
    toggle ("selectSlotC", "Select Slot C"),
    toggle ("selectSlotD", "Select Slot D"),
    toggle ("selectSlotE", "Select Slot E"),
    toggle ("selectSlotF", "Select Slot F"),
    trigger ("snapshotSlotPrev", "Snapshot Slot Prev"),
    trigger ("snapshotSlotNext", "Snapshot Slot Next"),
};
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    ParameterList list;

    addGlobalParameters (list);
    addDenoiseParameters (list);
    addCompressorParameters (list, "comp");
    addFlangerParameters (list, "flanger");
    addPhaserParameters (list, "phaser");
    addWahParameters (list, "wah");
    addTremoloParameters (list);
    addCompressorParameters (list, "comp2");
    addFlangerParameters (list, "flanger2");
    addPhaserParameters (list, "phaser2");
    addWahParameters (list, "wah2");
    addPitchShifterParameters (list, "ps");
    addHpLpParameters (list, "flt1");
    addEQSlotParameters (list, "eq1");
    addGraphicEQParameters (list, "geq1");
    addParametricEQParameters (list, "peq1");
    addAmpParameters (list);
    addHpLpParameters (list, "flt2");
    addParametricEQParameters (list, "peq2");
    addCabParameters (list);
    addEQSlotParameters (list, "eq2");
    addGraphicEQParameters (list, "geq2");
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

void addCabParameters (ParameterList& list)
{
    appendRows (list, cabRowsBeforePeaks);

    for (int number = 1; const auto& peak : cabPeaks)
    {
        const Row peakRows[] {
            frequency ("Freq", " Freq", peak.freqStart, peak.freqEnd, peak.freq),
            ranged ("Gain", " Gain", -12.0f, 12.0f, 0.1f, 1.0f, peak.gain),
            plain ("Q", " Q", 0.3f, 8.0f, peak.q),
        };
        appendRows (list, peakRows, { "cabPeak" + juce::String (number), "Cab Peak " + juce::String (number) });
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

    for (int slot = 0; slot < numAdvancedLooperSlots; ++slot)
        list.push_back (makeParameter (slotGain,
                                       "advLoopGain" + juce::String (slot),
                                       "Adv Looper Slot " + juce::String (slot + 1) + " Gain"));

    appendRows (list, advancedLooperRowsAfterSlotGains);
}

void addGlobalModulationParameters (ParameterList& list)
{
    appendRows (list, globalModulationRows);

    // The one parameter with a text function of its own: hosts show the note name, not the index,
    // and a name typed into the host reads back as its index (a plain number still works).
    auto noteValueFromText = [] (const juce::String& text)
    {
        const auto name = text.trim();
        const auto* match = std::find_if (noteValueNames.begin(), noteValueNames.end(), [&name] (const char* n) { return name == n; });
        return match != noteValueNames.end() ? (int) std::distance (noteValueNames.begin(), match) : name.getIntValue();
    };
    list.push_back (std::make_unique<juce::AudioParameterInt> (juce::ParameterID { "globalModNoteValue", 1 },
                                                               "Global Mod Note",
                                                               0,
                                                               numNoteValues - 1,
                                                               7,
                                                               juce::AudioParameterIntAttributes()
                                                                   .withStringFromValueFunction (noteValueName)
                                                                   .withValueFromStringFunction (noteValueFromText)));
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

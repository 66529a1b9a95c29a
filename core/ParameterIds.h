/*
 * Holds the text keys by which the program's parameters are created and looked up. An ID is either
 * used as it stands or joined from an instance prefix and a suffix, in some families with a number
 * as well. OutputStage, for one, passes the complete IDs of the global group to
 * getRawParameterValue. The strings are what count, not the C++ names: a saved parameter state
 * finds its values by them, so changing a string cuts older states off from that parameter, while
 * renaming a constant does not. Joined or not, each resulting ID must be unique within the layout.
 */
#pragma once

#include <array>

// Every parameter ID, declared once: the layout builds its rows from these, the effects bind them
// and the panels attach to them. Families with instances list the suffixes that follow the
// instance prefix ("comp" + "Threshold"); fixed families list complete IDs.
namespace zu::ids
{
// The instance prefixes the chain binds.
namespace prefix
{
    // The first instance of these four families has no number, and the second ends in 2. The
    // joined IDs still can't collide, because the suffixes start with a capital letter: "comp" +
    // "Threshold" and "comp2" + "Threshold" stay apart. A test for IDs that begin with "comp"
    // matches both instances, though.
    inline constexpr const char* compressor = "comp";
    inline constexpr const char* compressor2 = "comp2";
    inline constexpr const char* flanger = "flanger";
    inline constexpr const char* flanger2 = "flanger2";
    inline constexpr const char* phaser = "phaser";
    inline constexpr const char* phaser2 = "phaser2";
    inline constexpr const char* wah = "wah";
    inline constexpr const char* wah2 = "wah2";
    inline constexpr const char* pitchShifter = "ps";
    inline constexpr const char* filter1 = "flt1";
    inline constexpr const char* filter2 = "flt2";
    // The text "eq1" is also contained in "geq1" and "peq1", so an ID has to be matched from its
    // start, not by searching for the prefix anywhere in it.
    inline constexpr const char* eqSlot1 = "eq1";
    inline constexpr const char* eqSlot2 = "eq2";
    inline constexpr const char* graphicEq1 = "geq1";
    inline constexpr const char* graphicEq2 = "geq2";
    inline constexpr const char* parametricEq1 = "peq1";
    inline constexpr const char* parametricEq2 = "peq2";
} // namespace prefix

namespace global
{
    // These IDs carry no family name, so a new one here must not spell an ID that another group
    // already uses.
    inline constexpr const char* inputGain = "inputGain";
    inline constexpr const char* outputGain = "outputGain";
    inline constexpr const char* outputPan = "outputPan";
    inline constexpr const char* invertRight = "invertRight";
    // Begins with "delay" like the IDs of the delay group but is read by OutputStage, in samples.
    // Picking out the delay effect's parameters by that beginning would take this one along.
    inline constexpr const char* delayRightSamples = "delayRightSamples";
    inline constexpr const char* tunerEnabled = "tunerEnabled";
    inline constexpr const char* learnNoise = "learnNoise";
} // namespace global

namespace denoise
{
    inline constexpr const char* enabled = "denoiseEnabled";
    // The string is longer than the constant's name suggests, so it can't be rebuilt as "denoise"
    // + "Threshold". Use the constant.
    inline constexpr const char* threshold = "denoiseFilterBandThreshold";
    inline constexpr const char* ratio = "denoiseRatio";
    inline constexpr const char* attack = "denoiseAttack";
    inline constexpr const char* release = "denoiseRelease";
} // namespace denoise

namespace compressor
{
    // Only a suffix: "comp" + "Threshold" gives "compThreshold". Passed alone it names no complete
    // ID, unlike limiter::threshold, which is used as it stands.
    inline constexpr const char* threshold = "Threshold";
    inline constexpr const char* ratio = "Ratio";
    inline constexpr const char* attack = "Attack";
    inline constexpr const char* release = "Release";
    inline constexpr const char* makeup = "Makeup";
    inline constexpr const char* autoMakeup = "AutoMakeup";
    inline constexpr const char* enabled = "Enabled";
    inline constexpr const char* knee = "Knee";
    inline constexpr const char* feedforwardBackward = "FeedforwardBackward";
    inline constexpr const char* peakRms = "PeakRms";
    inline constexpr const char* parallelMix = "ParallelMix";
    inline constexpr const char* programRelease = "ProgramRelease";
    inline constexpr const char* autoAttack = "AutoAttack";
} // namespace compressor

// The flanger and the phaser share their sweep's suffixes.
namespace sweep
{
    // flanger and phaser pull these in with a using-directive, so flanger::feedback and
    // phaser::feedback are the same constant. A change to a string here therefore changes the IDs
    // of both effects, in both instances of each.
    inline constexpr const char* feedback = "Feedback";
    inline constexpr const char* mix = "Mix";
    inline constexpr const char* waveform = "Waveform";
    inline constexpr const char* mode = "Mode";
    inline constexpr const char* enabled = "Enabled";
    inline constexpr const char* leftRate = "LeftRate";
    inline constexpr const char* rightRate = "RightRate";
    inline constexpr const char* tempoSync = "TempoSync";
    inline constexpr const char* leftNoteValue = "LeftNoteValue";
    inline constexpr const char* rightNoteValue = "RightNoteValue";
    inline constexpr const char* rateLinked = "RateLinked";
} // namespace sweep

namespace flanger
{
    using namespace sweep;
    // These add to the sweep suffixes. A constant declared here under a name that sweep also has
    // would hide the shared one for lookups through flanger::, without a compiler error.
    inline constexpr const char* minDelay = "MinDelay";
    inline constexpr const char* maxDelay = "MaxDelay";
} // namespace flanger

namespace phaser
{
    using namespace sweep;
    // Spelled out as "Frequency", whereas the wah's suffixes end in "Freq". The two pairs are not
    // interchangeable: "phaser" + "MinFreq" is not the ID that these constants give.
    inline constexpr const char* minFrequency = "MinFrequency";
    inline constexpr const char* maxFrequency = "MaxFrequency";
    inline constexpr const char* stages = "Stages";
} // namespace phaser

namespace wah
{
    inline constexpr const char* position = "Position";
    inline constexpr const char* q = "Q";
    inline constexpr const char* minFreq = "MinFreq";
    inline constexpr const char* maxFreq = "MaxFreq";
    // The wah declares its own mix and enabled instead of using the sweep group. The text is the
    // same today, but a change in one place does not reach the other.
    inline constexpr const char* mix = "Mix";
    inline constexpr const char* enabled = "Enabled";
} // namespace wah

namespace tremolo
{
    // Complete IDs with the family name already in them, so no prefix goes in front. Many endings
    // match the sweep suffixes, yet these constants are independent of that group.
    inline constexpr const char* leftRate = "tremoloLeftRate";
    inline constexpr const char* rightRate = "tremoloRightRate";
    inline constexpr const char* depth = "tremoloDepth";
    inline constexpr const char* waveform = "tremoloWaveform";
    inline constexpr const char* enabled = "tremoloEnabled";
    inline constexpr const char* tempoSync = "tremoloTempoSync";
    inline constexpr const char* rateLinked = "tremoloRateLinked";
    inline constexpr const char* leftNoteValue = "tremoloLeftNoteValue";
    inline constexpr const char* rightNoteValue = "tremoloRightNoteValue";
} // namespace tremolo

namespace pitchShifter
{
    inline constexpr const char* algorithm = "Algorithm";
    inline constexpr const char* semitones = "Semitones";
    inline constexpr const char* enabled = "Enabled";
    inline constexpr const char* octMinus2 = "OctMinus2";
    inline constexpr const char* octMinus1 = "OctMinus1";
    inline constexpr const char* octBase = "OctBase";
    inline constexpr const char* octPlus1 = "OctPlus1";
    inline constexpr const char* octPlus2 = "OctPlus2";
    inline constexpr const char* octaverDry = "OctaverDry";
    inline constexpr const char* octaverDelayDry = "OctaverDelayDry";
    // From here to formantBase the constant's name leaves out the string's first word: with the
    // prefix "ps" this one gives "psSignalsmithBlockSamples". The two dry constants further down
    // keep the word, which tells them apart from the octaver's pair.
    inline constexpr const char* blockSamples = "SignalsmithBlockSamples";
    inline constexpr const char* intervalSamples = "SignalsmithIntervalSamples";
    inline constexpr const char* splitComputation = "SignalsmithSplitComputation";
    inline constexpr const char* tonalityLimit = "SignalsmithTonalityLimit";
    inline constexpr const char* formantFactor = "SignalsmithFormantFactor";
    inline constexpr const char* formantCompensate = "SignalsmithFormantCompensate";
    inline constexpr const char* formantBase = "SignalsmithFormantBase";
    inline constexpr const char* signalsmithDry = "SignalsmithDry";
    inline constexpr const char* signalsmithDelayDry = "SignalsmithDelayDry";
    inline constexpr const char* resampleCrossfadeMs = "ResampleCrossfadeMs";
} // namespace pitchShifter

namespace hpLp
{
    // Suffixes with a double F, "HPF" + "Freq". The reverb and delay groups spell their complete
    // IDs the same way, but the cab group has a single F, as in "cabHPFreq".
    inline constexpr const char* hpfFreq = "HPFFreq";
    inline constexpr const char* lpfFreq = "LPFFreq";
    inline constexpr const char* filterQ = "FilterQ";
    inline constexpr const char* enabled = "Enabled";
} // namespace hpLp

// Follows the EQ-slot prefix ("eq1"): the slot's switch, its choice of EQ and its spectrum.
namespace eqSlot
{
    inline constexpr const char* enabled = "Enabled";
    inline constexpr const char* mode = "Mode";
    // Ends in "Mode" too, so "eq1FFTMode" and "eq1Mode" can't be told apart by their ending alone.
    inline constexpr const char* fftMode = "FFTMode";
} // namespace eqSlot

namespace graphicEq
{
    inline constexpr const char* strength = "Strength";
    // One ID for each instance, such as "geq1Q". The parametric EQ's suffix has the same text but
    // takes a band number after it, as in "peq1Q0".
    inline constexpr const char* q = "Q";
    inline constexpr const char* output = "Output";
    inline constexpr const char* bands = "Bands";
} // namespace graphicEq

namespace parametricEq
{
    // Bands count from 0, so 32 bands end at number 31, as in "peq1Freq31". With five suffixes for
    // each band, one instance has 5 x 32 = 160 band IDs beside its four without a number.
    inline constexpr int numBands = 32;

    // This is the suffix of a parameter ID, "peq1NumBands", while numBands above is the fixed
    // count that limits the band numbers.
    inline constexpr const char* numBandsInUse = "NumBands";
    inline constexpr const char* output = "Output";
    inline constexpr const char* globalQ = "GlobalQ";
    inline constexpr const char* globalGain = "GlobalGain";

    // Followed by the band number from 0: "peq1" + "Freq" + "0".
    inline constexpr const char* bandType = "Type";
    inline constexpr const char* bandFreq = "Freq";
    inline constexpr const char* bandGain = "Gain";
    inline constexpr const char* bandQ = "Q";
    inline constexpr const char* bandActive = "Active";
} // namespace parametricEq

namespace amp
{
    // The IDs below follow a pattern, "amp" + Low, Mid or High + one of four endings, but each is
    // written out in full. A new ending for the three ranges needs three constants.
    inline constexpr const char* lowMidSplit = "ampLowMidSplit";
    inline constexpr const char* midHighSplit = "ampMidHighSplit";
    inline constexpr const char* lowPreAsymmetry = "ampLowPreAsymmetry";
    inline constexpr const char* lowSaturation = "ampLowSaturation";
    inline constexpr const char* lowWet = "ampLowWet";
    inline constexpr const char* lowDry = "ampLowDry";
    inline constexpr const char* midPreAsymmetry = "ampMidPreAsymmetry";
    inline constexpr const char* midSaturation = "ampMidSaturation";
    inline constexpr const char* midWet = "ampMidWet";
    inline constexpr const char* midDry = "ampMidDry";
    inline constexpr const char* highPreAsymmetry = "ampHighPreAsymmetry";
    inline constexpr const char* highSaturation = "ampHighSaturation";
    inline constexpr const char* highWet = "ampHighWet";
    inline constexpr const char* highDry = "ampHighDry";
    inline constexpr const char* satMix = "ampSatMix";
    inline constexpr const char* wsMix = "ampWsMix";
    inline constexpr const char* b = "ampB";
    inline constexpr const char* enabled = "ampEnabled";
} // namespace amp

namespace cab
{
    // Peaks count from 1, so a loop index from 0 needs one added: index 0 gives "cabPeak1Freq" and
    // index 8 gives "cabPeak9Freq". The parametric EQ's bands differ twice, counting from 0 and
    // putting the number last.
    inline constexpr int numPeaks = 9;

    inline constexpr const char* enabled = "cabEnabled";
    inline constexpr const char* hpFreq = "cabHPFreq";
    inline constexpr const char* hpQ = "cabHPQ";
    inline constexpr const char* hpCascade = "cabHPCascade";
    inline constexpr const char* lowShelfFreq = "cabLowShelfFreq";
    inline constexpr const char* lowShelfGain = "cabLowShelfGain";
    inline constexpr const char* lowShelfQ = "cabLowShelfQ";
    inline constexpr const char* highShelfFreq = "cabHighShelfFreq";
    inline constexpr const char* highShelfGain = "cabHighShelfGain";
    inline constexpr const char* highShelfQ = "cabHighShelfQ";
    inline constexpr const char* lpFreq = "cabLPFreq";
    inline constexpr const char* lpQ = "cabLPQ";
    inline constexpr const char* lpCascade = "cabLPCascade";
    inline constexpr const char* volume = "cabVolume";

    // A peak's IDs are the prefix, its number from 1, and a suffix: "cabPeak" + "3" + "Freq".
    inline constexpr const char* peakPrefix = "cabPeak";
    inline constexpr const char* peakFreq = "Freq";
    inline constexpr const char* peakGain = "Gain";
    inline constexpr const char* peakQ = "Q";
} // namespace cab

namespace testPlayer
{
    inline constexpr const char* enabled = "testPlayerEnabled";
    inline constexpr const char* gain = "testPlayerGain";
    inline constexpr const char* play = "testPlayerPlay";
    inline constexpr const char* reverse = "testPlayerReverse";
    inline constexpr const char* record = "testPlayerRecord";
    // Half and double speed are two separate IDs, here and in both looper groups, so the IDs
    // themselves don't keep the two from being set together.
    inline constexpr const char* halfSpeed = "testPlayerHalfSpeed";
    inline constexpr const char* doubleSpeed = "testPlayerDoubleSpeed";
    inline constexpr const char* prevFile = "testPlayerPrevFile";
    inline constexpr const char* nextFile = "testPlayerNextFile";
} // namespace testPlayer

namespace testGenerator
{
    // The strings shorten the group's name to "testGen", so an ID built from the namespace name
    // would not match.
    inline constexpr const char* enabled = "testGenEnabled";
    inline constexpr const char* type = "testGenType";
    inline constexpr const char* frequency = "testGenFrequency";
    inline constexpr const char* gain = "testGenGain";
    inline constexpr const char* sweepTime = "testGenSweepTime";
    inline constexpr const char* sweepDir = "testGenSweepDir";
    inline constexpr const char* vinylWear = "testGenVinylWear";
} // namespace testGenerator

namespace reverb
{
    inline constexpr const char* roomSize = "reverbRoomSize";
    inline constexpr const char* damping = "reverbDamping";
    inline constexpr const char* width = "reverbWidth";
    inline constexpr const char* enabled = "reverbEnabled";
    inline constexpr const char* spillover = "reverbSpillover";
    // Complete IDs, although their endings equal the suffixes in hpLp. Joining an instance prefix
    // to one of these would give an ID that no constant here stands for.
    inline constexpr const char* hpfFreq = "reverbHPFFreq";
    inline constexpr const char* lpfFreq = "reverbLPFFreq";
    inline constexpr const char* filterQ = "reverbFilterQ";
    inline constexpr const char* mix = "reverbMix";
} // namespace reverb

namespace delay
{
    // Differs from global::delayRightSamples, which belongs to the output stage: the right time
    // here is "delayRightTime".
    inline constexpr const char* leftTime = "delayLeftTime";
    inline constexpr const char* rightTime = "delayRightTime";
    inline constexpr const char* feedback = "delayFeedback";
    inline constexpr const char* hpfFreq = "delayHPFFreq";
    inline constexpr const char* lpfFreq = "delayLPFFreq";
    inline constexpr const char* filterQ = "delayFilterQ";
    inline constexpr const char* mix = "delayMix";
    inline constexpr const char* enabled = "delayEnabled";
    inline constexpr const char* spillover = "delaySpillover";
    inline constexpr const char* tempoSync = "delayTempoSync";
    inline constexpr const char* timeLinked = "delayTimeLinked";
    inline constexpr const char* leftNoteValue = "delayLeftNoteValue";
    inline constexpr const char* rightNoteValue = "delayRightNoteValue";
} // namespace delay

namespace looper
{
    inline constexpr const char* record = "looperRecord";
    inline constexpr const char* play = "looperPlay";
    inline constexpr const char* reverse = "looperReverse";
    inline constexpr const char* halfSpeed = "looperHalfSpeed";
    inline constexpr const char* doubleSpeed = "looperDoubleSpeed";
    inline constexpr const char* gain = "looperGain";
    inline constexpr const char* displayLargeIcons = "looperDisplayLargeIcons";
    // Starts with "looper" and belongs to this group, so it is not found among the IDs that start
    // with "limiter".
    inline constexpr const char* limiterSwapped = "looperLimiterSwapped";
    inline constexpr const char* mode = "looperMode";
} // namespace looper

namespace advancedLooper
{
    // Slots count from 0, so the six gains run from "advLoopGain0" to "advLoopGain5". The array
    // slots::select has its own size of six, and changing one count does not change the other.
    inline constexpr int numSlots = 6;

    inline constexpr const char* record = "advLoopRecord";
    inline constexpr const char* play = "advLoopPlay";
    inline constexpr const char* reverse = "advLoopReverse";
    inline constexpr const char* halfSpeed = "advLoopHalfSpeed";
    inline constexpr const char* doubleSpeed = "advLoopDoubleSpeed";
    inline constexpr const char* slotNext = "advLoopSlotNext";
    inline constexpr const char* slotPrev = "advLoopSlotPrev";
    inline constexpr const char* mainGain = "advLoopMainGain";
    inline constexpr const char* tiedBuffers = "advLoopTiedBuffers";

    // Followed by the slot number from 0: "advLoopGain0".
    inline constexpr const char* slotGainPrefix = "advLoopGain";
} // namespace advancedLooper

namespace globalModulation
{
    // Starts with "globalMod", which the IDs in the global group do not. There is one rate and one
    // note value here, not a left and right pair as in the sweep, tremolo and delay groups.
    inline constexpr const char* rate = "globalModRate";
    inline constexpr const char* smoothing = "globalModSmoothing";
    inline constexpr const char* tempoSync = "globalModTempoSync";
    inline constexpr const char* noteValue = "globalModNoteValue";
} // namespace globalModulation

namespace limiter
{
    // Complete IDs for a single limiter. The endings also occur as compressor suffixes, but these
    // take no instance prefix.
    inline constexpr const char* threshold = "limiterThreshold";
    inline constexpr const char* attack = "limiterAttack";
    inline constexpr const char* release = "limiterRelease";
    inline constexpr const char* makeup = "limiterMakeup";
    inline constexpr const char* enabled = "limiterEnabled";
} // namespace limiter

namespace slots
{
    // The position is the slot: index 0 is "selectSlotA" and index 5 is "selectSlotF", so
    // reordering the entries would make an index select another slot. If the size is raised
    // without adding strings, the extra entries are null pointers.
    inline constexpr std::array<const char*, 6> select { "selectSlotA", "selectSlotB", "selectSlotC", "selectSlotD", "selectSlotE", "selectSlotF" };
    // The previous and next IDs start with "snapshotSlot", not with "selectSlot" as the array's
    // entries do, so one beginning does not find the whole group.
    inline constexpr const char* snapshotPrev = "snapshotSlotPrev";
    inline constexpr const char* snapshotNext = "snapshotSlotNext";
} // namespace slots
} // namespace zu::ids

#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

// What a slot switch must sound like in a rendered output, for every harness that renders one
// (the processor driven directly, the VST3 and the CLAP module in their hosts).
namespace zu::test::slot_switch
{
constexpr double sampleRate = 48000.0;
constexpr float amplitude = 0.25f;
constexpr int fadeLength = 256;
// Slot A plays at -6 dB, the empty slot B at the defaults' 0 dB.
constexpr float quietLevel = amplitude * 0.5011872f;

// A sine that never lands on an exact zero, so that the silent stretch is all the zeros there are.
inline float input (int i)
{
    return amplitude * std::sin (0.3f + (float) (6.283185307179586 * 220.0 * i / sampleRate));
}

struct Silence
{
    int start = -1, length = 0;
};

// The first run of exact zeros at or after `from`.
inline Silence silenceAfter (const std::vector<float>& out, int from)
{
    Silence s;
    for (int i = std::max (from, 0); i + 1 < (int) out.size(); ++i)
        if (out[(size_t) i] == 0.0f && out[(size_t) i + 1] == 0.0f)
        {
            s.start = i;
            break;
        }
    if (s.start >= 0)
        while (s.start + s.length < (int) out.size() && out[(size_t) (s.start + s.length)] == 0.0f)
            ++s.length;
    return s;
}

inline float peakBetween (const std::vector<float>& out, int from, int to)
{
    float peak = 0.0f;
    for (int i = std::max (from, 0); i < std::min (to, (int) out.size()); ++i)
        peak = std::max (peak, std::abs (out[(size_t) i]));
    return peak;
}

struct Switch
{
    // The first sample of the block that asked for the switch.
    int blockStart;
    float levelBefore, levelAfter;
};

// A fade-out from the block that asked for the switch, a last sample before the silence within
// what the fades allow, a silent stretch of the block where the fade-out ends, one muted block,
// the recall's block and `slack` samples more (the plug-in's latency and what a message thread may
// add), then the target's level. Returns the silent stretch's length.
inline int expectFadedSwitch (const std::vector<float>& out, const Switch& s, int block, int latency, int slack, int nextSwitch)
{
    const auto silence = silenceAfter (out, s.blockStart);
    EXPECT_GE (silence.start, 0) << "no silent stretch";
    if (silence.start < 0)
        return -1;
    EXPECT_EQ (silence.start, s.blockStart + fadeLength) << "the fade-out starts with the block that asked for the switch";
    EXPECT_LE (std::abs (out[(size_t) silence.start - 1]), s.levelBefore / 256.0f) << "the last sample before the silence";
    EXPECT_GT (peakBetween (out, silence.start - fadeLength, silence.start - 3 * fadeLength / 4), 0.5f * s.levelBefore) << "a fade, not a cut";

    // The latency's delay line still holds the faded-out input's last samples: they may sound
    // right after the muted blocks.
    const auto mutedBlocks = (silence.start + block - 1) / block * block - silence.start + 2 * block;
    EXPECT_GE (silence.length, mutedBlocks);
    EXPECT_LE (silence.length, mutedBlocks + latency + 1 + slack);

    // Past the fade-in and the output gain's 20 ms smoothing.
    // Unless the next switch comes first (blocks longer than the gap between them).
    const auto settled = silence.start + silence.length + 2 * fadeLength + latency + (int) (0.03 * sampleRate);
    if (const auto end = std::min (settled + (int) (0.05 * sampleRate), nextSwitch); end - settled >= (int) (0.01 * sampleRate))
    {
        EXPECT_NEAR (peakBetween (out, settled, end), s.levelAfter, 0.01f) << "the target's level";
    }
    return silence.length;
}

struct SwitchCase
{
    int block;
    bool offline;
    bool twoSwitches;
    // A second request that comes while the first switch still runs is dropped, not queued.
    bool secondTaken;
};

// Host block sizes x render mode x one switch or two 0.5 s apart.
inline std::vector<SwitchCase> switchCases()
{
    std::vector<SwitchCase> cases;
    for (const auto block : { 1, 37, 64, 512, 4096, 8192 })
        for (const auto offline : { false, true })
            for (const auto two : { false, true })
                cases.push_back ({ block, offline, two, block <= 4096 });
    return cases;
}

inline std::string switchCaseName (const ::testing::TestParamInfo<SwitchCase>& p)
{
    const auto& c = p.param;
    return "Block" + std::to_string (c.block) + (c.offline ? "Offline" : "RealTime") + (c.twoSwitches ? "TwoSwitches" : "OneSwitch");
}

// For tests run once in each render mode (false: real time).
inline std::string renderModeName (const ::testing::TestParamInfo<bool>& p)
{
    return p.param ? "Offline" : "RealTime";
}

constexpr int firstSwitchAt = (int) (0.2 * sampleRate);
constexpr int secondSwitchAt = firstSwitchAt + (int) (0.5 * sampleRate);

inline int renderLength (const SwitchCase& c)
{
    return (c.twoSwitches ? secondSwitchAt : firstSwitchAt) + std::max ((int) (0.3 * sampleRate), 8 * c.block);
}

// Checks a whole rendering of a case, given the silent stretch each switch may add beyond the
// offline schedule. Returns the switches' silent lengths.
// A host that gives its events a sample (CLAP) has the switch start there; one that gives them to
// the whole block (JUCE's VST3 wrapper), at the block's start.
inline std::vector<int> expectSwitches (const std::vector<float>& out, const SwitchCase& c, int latency, int slack, bool atTheEventsSample = false)
{
    const auto startOf = [&] (int at)
    { return atTheEventsSample ? at : at / c.block * c.block; };
    std::vector<Switch> switches { { startOf (firstSwitchAt), quietLevel, amplitude } };
    if (c.twoSwitches && c.secondTaken)
        switches.push_back ({ startOf (secondSwitchAt), amplitude, quietLevel });
    std::vector<int> lengths;
    for (size_t i = 0; i < switches.size(); ++i)
    {
        SCOPED_TRACE (switches[i].blockStart);
        const auto next = i + 1 < switches.size() ? switches[i + 1].blockStart : (int) out.size();
        lengths.push_back (expectFadedSwitch (out, switches[i], c.block, latency, slack, next));
    }
    if (c.twoSwitches && ! c.secondTaken)
    {
        EXPECT_EQ (silenceAfter (out, secondSwitchAt / c.block * c.block + 4 * c.block).start, -1) << "the dropped request left the audio alone";
    }
    return lengths;
}
} // namespace zu::test::slot_switch

#pragma once

#include <gtest/gtest.h>

#include "ModFxSignals.h"
#include "support/TestParameters.h"

#include <initializer_list>
#include <utility>

namespace zu::test::modfx
{
using SweepSettings = std::initializer_list<std::pair<const char*, float>>;

// A bound, enabled and prepared flanger or phaser; `settings` (suffixes after the prefix) are
// applied before binding.
template <typename Effect>
struct SweepEffectFixture
{
    SweepEffectFixture (const char* prefix, SweepSettings settings, double sampleRate, int block)
    {
        params.set (juce::String (prefix) + "Enabled", 1.0f);
        for (const auto& [suffix, value] : settings)
            params.set (juce::String (prefix) + suffix, value);
        effect.attach (&params.tree, prefix);
        effect.prepare (sampleRate, block);
    }

    TestParameters params;
    Effect effect;
};

// In every sweep mode: linked sides come out identical whatever the right rate, unlinked ones not.
template <typename Fixture>
void expectLinkedSidesIdenticalWhateverTheRightRate (float rightRate)
{
    for (float mode : { 0.0f, 1.0f, 2.0f })
    {
        SCOPED_TRACE (mode);
        Fixture linked ({ { "Mode", mode }, { "LeftRate", 0.5f }, { "RightRate", rightRate }, { "Mix", 1.0f } });
        auto left = noise (24000, 4);
        auto right = left;
        processStereoInBlocks (linked.effect, left, right, 64);
        EXPECT_EQ (left, right);

        Fixture unlinked ({ { "Mode", mode }, { "LeftRate", 0.5f }, { "RightRate", rightRate }, { "Mix", 1.0f }, { "RateLinked", 0.0f } });
        left = noise (24000, 4);
        right = left;
        processStereoInBlocks (unlinked.effect, left, right, 64);
        EXPECT_NE (left, right);
    }
}
} // namespace zu::test::modfx

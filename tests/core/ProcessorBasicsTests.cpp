/*
 * Checks the name that the processor reports to its host.
 */
#include "core/ZuEffectAudioProcessor.h"
#include <gtest/gtest.h>

TEST (ProcessorBasics, Name)
{
    ZuEffectAudioProcessor p;
    EXPECT_EQ (p.getName(), "velmoric2");
}

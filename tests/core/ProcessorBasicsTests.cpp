#include <gtest/gtest.h>
#include "core/ZuEffectAudioProcessor.h"

TEST (ProcessorBasics, Name)
{
    ZuEffectAudioProcessor p;
    EXPECT_EQ (p.getName(), "velmoric2");
}

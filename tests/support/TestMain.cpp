#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// JUCE's message manager must exist for parameters, timers and async updaters used by the tests.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    return RUN_ALL_TESTS();
}

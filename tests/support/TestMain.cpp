#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "AudioClock.h"
#include "TemporaryFolder.h"
#include "TestPlatform.h"

#include <cstdio>

// Settings and theme files must never touch the real user folder: every test program runs with a
// fresh temporary HOME (on Windows: a fresh Wine prefix's), set before anything asks JUCE for the
// application-data folder.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    zu::test::useTheTestAudioClock();

    const auto home = zu::test::uniqueTemporaryFolder ("velmoric2-test-home");
    home.createDirectory();
    if (! zu::test::useFreshHome (home))
    {
        std::fprintf (stderr, "The tests would write the real user's settings: on Windows run them under Wine.\n");
        return 1;
    }

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juceInitialiser;
        result = RUN_ALL_TESTS();
    }
    home.deleteRecursively();
    return result;
}

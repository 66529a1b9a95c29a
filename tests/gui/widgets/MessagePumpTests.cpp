#include <gtest/gtest.h>

#include "support/MessagePump.h"

#include <atomic>
#include <memory>
#include <thread>

// The tests pump the message queue by hand after posting to it; what they posted must have run
// when the pump returns, also while another thread posts at the same time (as JUCE's timer thread
// does for every timer a panel starts).
TEST (MessagePump, DeliversWhatWasPostedWhileAnotherThreadPostsTooThreaded)
{
    std::atomic<bool> stop { false };
    std::atomic<int> backgroundRan { 0 };
    std::thread poster ([&]
                        {
                            while (! stop.load())
                            {
                                juce::MessageManager::callAsync ([&backgroundRan]
                                                                 { ++backgroundRan; });
                                std::this_thread::yield();
                            } });

    int missed = 0;
    for (int round = 0; round < 1000; ++round)
    {
        const auto ran = std::make_shared<bool> (false);
        juce::MessageManager::callAsync ([ran]
                                         { *ran = true; });
        zu::test::pumpMessages();
        missed += *ran ? 0 : 1;
    }
    stop = true;
    poster.join();
    zu::test::runMessageLoopFor (20.0);
    EXPECT_EQ (missed, 0) << "posts still queued when the pump returned";
    EXPECT_GT (backgroundRan.load(), 0);
}

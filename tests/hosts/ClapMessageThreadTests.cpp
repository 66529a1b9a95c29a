#include <gtest/gtest.h>

#include "ClapMessageThread.h"

#include <atomic>
#include <chrono>
#include <thread>

// The CLAP module's own message thread goes while it runs a slow message (an editor being built or
// torn down on a starved core): its owner waits for the message to end and the thread to leave,
// then takes the message thread over again.
TEST (ClapMessageThread, StopsOnlyAfterTheMessageItRunsHasEndedThreaded)
{
    std::atomic<bool> started { false }, ended { false };
    auto thread = std::make_unique<zu::ClapMessageThread>();
    juce::MessageManager::callAsync ([&]
                                     {
                                         started = true;
                                         std::this_thread::sleep_for (std::chrono::milliseconds (300));
                                         ended = true; });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);
    while (! started.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    ASSERT_TRUE (started.load());
    thread.reset();
    EXPECT_TRUE (ended.load());
    EXPECT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
}

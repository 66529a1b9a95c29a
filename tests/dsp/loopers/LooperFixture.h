#pragma once

#include <gtest/gtest.h>

#include "support/TestParameters.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace zu::test
{
// A looper driven through the real parameter store, with a temporary folder for its files. The
// test prepares the looper in prepareLooper, before the parameters are attached.
template <typename LooperType>
struct LooperFixture : ::testing::Test
{
    TestParameters params;
    LooperType looper;
    juce::TemporaryFile folderHolder;
    juce::File folder;

    virtual void prepareLooper() = 0;

    void SetUp() override
    {
        folder = folderHolder.getFile();
        ASSERT_TRUE (folder.createDirectory());
        prepareLooper();
        looper.attach (&params.tree);
    }

    void TearDown() override { folder.deleteRecursively(); }

    // A momentary button: pressed and released.
    void press (const char* id)
    {
        params.set (id, 1.0f);
        params.set (id, 0.0f);
    }

    // Runs n samples of a constant through the looper in blocks and returns what comes out.
    std::pair<std::vector<float>, std::vector<float>> run (int n, float input = 0.0f, int block = 64)
    {
        std::vector<float> l ((size_t) n, input), r ((size_t) n, input);
        for (int i = 0; i < n; i += block)
            looper.processStereo (l.data() + i, r.data() + i, std::min (block, n - i));
        return { l, r };
    }
};
} // namespace zu::test

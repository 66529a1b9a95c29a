/*
 * Tests a record that a writer updates only if it can take the lock at once, while a reader gets a
 * copy. One test nests an update inside another to force the refusal, the other runs a writer
 * thread against a reader and looks for mixed copies.
 */
#include <gtest/gtest.h>

#include "dsp/TryLockedValue.h"

#include <thread>

namespace
{
struct Pair
{
    int first = 0;
    int second = 0;
};
} // namespace

TEST (TryLockedValue, PublishesAndDropsAPublicationWhileTheRecordIsHeldThreaded)
{
    zu::dsp::TryLockedValue<Pair> record;
    // Starts as true so that only a refused inner update can make it false.
    bool innerPublished = true;
    const auto outerPublished = record.tryUpdate (
        [&] (Pair& p)
        {
            p = { 1, 1 };
            // Runs on the thread that already holds the record, so waiting here would hang the
            // test.
            innerPublished = record.tryUpdate ([] (Pair& q)
                                               { q = { 2, 2 }; });
        });

    EXPECT_TRUE (outerPublished);
    EXPECT_FALSE (innerPublished) << "a held record must be skipped, not waited for";
    EXPECT_EQ (record.read().first, 1);
    EXPECT_TRUE (record.tryUpdate ([] (Pair& p)
                                   { p = { 3, 3 }; }))
        << "the lock is free again after a read";
    EXPECT_EQ (record.read().second, 3);
}

TEST (TryLockedValue, AReaderNeverSeesAHalfWrittenRecordThreaded)
{
    zu::dsp::TryLockedValue<Pair> record;
    std::atomic<bool> stop { false };
    std::atomic<int> published { 0 };
    std::thread writer (
        [&]
        {
            for (int i = 1; ! stop.load(); ++i)
                if (record.tryUpdate (
                        [i] (Pair& p)
                        {
                            // Two separate writes of the same number: a copy taken between them
                            // would show unequal fields.
                            p.first = i;
                            p.second = i;
                        }))
                    published.fetch_add (1);
        });

    // Reads for as long as the writer needs to publish many times, so the two always overlap.
    int torn = 0, reads = 0;
    while (published.load() < 20000)
    {
        const auto copy = record.read();
        torn += copy.first != copy.second ? 1 : 0;
        ++reads;
    }
    stop = true;
    writer.join();

    EXPECT_EQ (torn, 0) << "over " << reads << " reads";
}

#pragma once

#include <algorithm>
#include <cstddef>

namespace zu::dsp
{
// Calls run (position, done, count) for each contiguous piece of `count` slots of a ring of
// `length` slots, starting at `position`: one piece, or two where the range wraps (more only when
// count exceeds length). `done` is how many slots the earlier pieces took.
template <typename Run>
inline void forEachRingRun (size_t position, size_t count, size_t length, Run&& run)
{
    for (size_t done = 0; done < count;)
    {
        const size_t piece = std::min (count - done, length - position);
        run (position, done, piece);
        done += piece;
        position = 0;
    }
}
} // namespace zu::dsp

#include <benchmark/benchmark.h>

#include "../tests/dsp/loopers/CraftedAudioFiles.h"
#include "ResidentMemory.h"
#include "dsp/loopers/AudioFileScreen.h"

#include <algorithm>

// Opening a small AIFF through the audio file screen, plain and with a MARK chunk that declares
// 65535 markers in two bytes, beside the plain file as the baseline; the resident memory the open
// file holds is reported as addedMB.
namespace
{
juce::MemoryBlock markerChunkCount()
{
    juce::MemoryOutputStream out;
    out.writeShortBigEndian ((short) 0xffff);
    return out.getMemoryBlock();
}

void openRepeatedly (benchmark::State& state, const juce::MemoryBlock& bytes)
{
    const auto file = juce::File::createTempFile (".aiff");
    zu::test::crafted::write (file, bytes);
    double added = 0.0;
    for (auto _ : state)
    {
        const auto before = zu::bench::residentMegabytes();
        const auto screened = zu::ScreenedAudioFile::open (file, 2);
        added = std::max (added, zu::bench::residentMegabytes() - before);
        if (! screened.isOpen())
            state.SkipWithError ("the file was not opened");
        benchmark::DoNotOptimize (screened.getLength());
    }
    state.counters["addedMB"] = added;
    file.deleteFile();
}

void BM_OpenPlainAiff (benchmark::State& state)
{
    openRepeatedly (state, zu::test::crafted::aiff (515, {}));
}
BENCHMARK (BM_OpenPlainAiff)->Unit (benchmark::kMillisecond);

void BM_OpenAiffWith65535Markers (benchmark::State& state)
{
    const auto bytes = zu::test::crafted::aiff (515, { { "MARK", markerChunkCount() } });
    openRepeatedly (state, bytes);
}
BENCHMARK (BM_OpenAiffWith65535Markers)->Unit (benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();

#pragma once

#include "../modulation/ModulationTestHelpers.h"
#include "dsp/GraphicEQBands.h"
#include "support/ProcessorParameters.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <pthread.h>
#include <thread>

namespace zu::test
{
// Graphic EQ seeds text in the stored form, for 31 bands all at one value.
inline juce::String graphicEqSeeds (float value)
{
    const std::vector<float> values (31, value);
    return dsp::GraphicEqBands::encodeSeeds (values.data(), (int) values.size());
}

// A prepared processor, so that every section of the state has its source.
struct PreparedProcessor : ProcessorParameters
{
    PreparedProcessor()
    {
        processor.setRateAndBufferSizeDetails (48000.0, 512);
        processor.prepareToPlay (48000.0, 512);
    }

    float get (const juce::String& id) { return parameter (id).convertFrom0to1 (parameter (id).getValue()); }

    juce::MemoryBlock save()
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    void load (const juce::MemoryBlock& block) { processor.setStateInformation (block.getData(), (int) block.getSize()); }

    juce::MemoryBlock savePreset()
    {
        juce::MemoryBlock block;
        processor.getPresetData (block);
        return block;
    }

    void loadPreset (const juce::MemoryBlock& block) { processor.loadPresetData (block.getData(), (int) block.getSize()); }

    // Every parameter's normalised value, in host order.
    std::vector<float> normalisedValues() const
    {
        std::vector<float> values;
        for (auto* p : processor.getParameters())
            values.push_back (p->getValue());
        return values;
    }
};

inline juce::MemoryBlock wrapXml (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

inline juce::MemoryBlock wrapXml (const juce::String& text)
{
    auto xml = juce::parseXML (text);
    if (xml == nullptr)
        throw std::runtime_error ("fixture is not XML");
    return wrapXml (*xml);
}

// JUCE's binary wrapper around text as it is: crafted documents are never parsed and written again
// here, since JUCE's own reader and writer are what they are meant to catch out.
inline juce::MemoryBlock wrapText (const juce::String& text)
{
    juce::MemoryBlock block ("VC2!\0\0\0\0", 8);
    block.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
    block.append ("", 1);
    static_cast<uint32_t*> (block.getData())[1] = juce::ByteOrder::swapIfBigEndian ((uint32_t) text.getNumBytesAsUTF8());
    return block;
}

inline juce::String nested (const juce::String& tag, int levels, const juce::String& inside = {})
{
    return juce::String::repeatedString ("<" + tag + ">", levels) + inside + juce::String::repeatedString ("</" + tag + ">", levels);
}

// The pattern once for each index from `first` on, with "#" standing for the index: crowds of new
// names, built through a stream since appending to a String grows it copy by copy.
inline juce::String numbered (const juce::String& pattern, int count, int first = 0)
{
    juce::MemoryOutputStream text;
    for (int i = first; i < first + count; ++i)
        text << pattern.replace ("#", juce::String (i));
    return text.toString();
}

// Runs work on a thread with a host-sized stack and waits for it until the deadline; false when it
// has not finished by then. A hung thread keeps its work (and whatever the work holds, which must
// then be shared) and is left behind, so that a hang fails the test instead of stopping the run.
inline bool finishesWithin (std::chrono::milliseconds deadline, std::function<void()> work, size_t stackBytes = 1u << 20)
{
    struct Job
    {
        std::function<void()> work;
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
    };
    auto job = std::make_shared<Job>();
    job->work = std::move (work);

    const auto run = [] (void* arg) -> void*
    {
        const std::unique_ptr<std::shared_ptr<Job>> held (static_cast<std::shared_ptr<Job>*> (arg));
        auto& j = **held;
        j.work();
        const std::lock_guard<std::mutex> lock (j.mutex);
        j.finished = true;
        j.done.notify_all();
        return nullptr;
    };

    pthread_attr_t attributes;
    pthread_attr_init (&attributes);
    pthread_attr_setstacksize (&attributes, stackBytes);
    auto* arg = new std::shared_ptr<Job> (job);
    pthread_t thread;
    const auto started = pthread_create (&thread, &attributes, run, arg) == 0;
    pthread_attr_destroy (&attributes);
    if (! started)
    {
        delete arg;
        return false;
    }

    std::unique_lock<std::mutex> lock (job->mutex);
    if (! job->done.wait_for (lock, deadline, [&]
                              { return job->finished; }))
    {
        pthread_detach (thread);
        return false;
    }
    lock.unlock();
    pthread_join (thread, nullptr);
    return true;
}

inline std::unique_ptr<juce::XmlElement> unwrap (const juce::MemoryBlock& block)
{
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}

// One block of quiet noise through the processor, as a host's audio thread sends it; returns how
// many samples came out not finite.
inline int processNoiseBlock (juce::AudioProcessor& processor, juce::AudioBuffer<float>& buffer, juce::Random& random)
{
    juce::MidiBuffer midi;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, 0.25f * (random.nextFloat() - 0.5f));
    processor.processBlock (buffer, midi);
    int nonFinite = 0;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            nonFinite += std::isfinite (buffer.getSample (ch, i)) ? 0 : 1;
    return nonFinite;
}

// A host's audio thread for the stress tests: a noise block every 2 ms until `stop`.
struct NoiseAudioThread
{
    NoiseAudioThread (juce::AudioProcessor& processor, const std::atomic<bool>& stop, juce::int64 seed)
        : thread ([&processor, &stop, seed, this]
                  {
                      juce::AudioBuffer<float> buffer (2, 512);
                      juce::Random random (seed);
                      while (! stop.load())
                      {
                          nonFinite += processNoiseBlock (processor, buffer, random);
                          ++blocks;
                          std::this_thread::sleep_for (std::chrono::milliseconds (2));
                      } })
    {
    }

    void join() { thread.join(); }

    std::atomic<int> nonFinite { 0 }, blocks { 0 };
    std::thread thread;
};
} // namespace zu::test

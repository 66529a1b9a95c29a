#pragma once

#include <functional>
#include <juce_core/juce_core.h>

namespace zu
{
// Passes every call on to a stream it does not own, for writers (JUCE's audio format writers)
// that delete the stream they are given.
class ForwardingOutputStream : public juce::OutputStream
{
public:
    explicit ForwardingOutputStream (juce::OutputStream& destination)
        : sink (destination) {}

    void flush() override { sink.flush(); }
    bool setPosition (juce::int64 position) override { return sink.setPosition (position); }
    juce::int64 getPosition() override { return sink.getPosition(); }
    bool write (const void* data, size_t numBytes) override { return sink.write (data, numBytes); }

private:
    juce::OutputStream& sink;
};

// Every file we write goes through here. The content is written to a sibling temporary file,
// checked (every byte written and flushed: the size on disk must match what was written, since
// JUCE's FileOutputStream drops a short write's error) and synced to disk; only then does it
// replace the target. On any failure the old file stays as it was and false is returned.
bool writeFileSafely (const juce::File& target, const std::function<bool (juce::OutputStream&)>& write);
// Text is written as UTF-8 without a byte-order mark.
bool writeFileSafely (const juce::File& target, const juce::String& text);
bool writeFileSafely (const juce::File& target, const juce::MemoryBlock& data);
} // namespace zu

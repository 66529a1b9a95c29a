#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <utility>
#include <vector>

namespace zu::core
{
// Fills the undo history with the user's own parameter edits: a change is recorded when the
// gesture that made it ends on the message thread, from the value the gesture started at. Host
// automation, state and preset loads, slot recalls and the audio thread make no gestures of ours,
// so none of them is ever recorded, and a host automating for hours leaves the history as it was.
// Every gesture starts a new transaction, and so does the first message after one ends; gestures
// that begin and end within one message (a global randomise) form one transaction.
class ParameterUndoRecorder : private juce::AudioProcessorListener,
                              private juce::AsyncUpdater
{
public:
    ParameterUndoRecorder (juce::AudioProcessor& processor, juce::UndoManager& undoManager);
    ~ParameterUndoRecorder() override;

private:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int parameterIndex) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int parameterIndex) override;
    void handleAsyncUpdate() override;

    bool isRecording() const;

    juce::AudioProcessor& processor;
    juce::UndoManager& undoManager;
    // Parameter index and normalised value at the gesture's start, for the gestures still open.
    std::vector<std::pair<int, float>> openGestures;
    bool transactionOpen = false;
};
} // namespace zu::core

#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace zu::core
{
// Sets a parameter as one whole edit: the host sees begin, the value and end, and so does the undo
// history. For the editor's one-shot changes (clicks, menu choices, randomised values).
void setParameterAsGesture (juce::AudioProcessorParameter& parameter, float normalisedValue);

// Fills the undo history with the user's own parameter edits: a change is recorded when the
// gesture that made it ends on the message thread, from the value the gesture started at. Host
// automation, state and preset loads, slot recalls and the audio thread make no gestures of ours,
// so none of them is ever recorded, and a host automating for hours leaves the history as it was.
// Every gesture starts a new transaction, and so does the first message after one ends; gestures
// that begin and end within one message form one transaction. A user action that spans several
// messages (a randomise whose parts wait behind transition fades) holds an Edit instead: all it
// changes, parameters and state sources alike, becomes one step a message after the last hold is
// let go, so that the notifications the action posted (asynchronous combo box changes) are in it.
class ParameterUndoRecorder : private juce::AudioProcessorListener,
                              private juce::AsyncUpdater
{
public:
    ParameterUndoRecorder (juce::AudioProcessor& processor, juce::UndoManager& undoManager);
    ~ParameterUndoRecorder() override;

    // State beside the parameters that a user action may change (graphic EQ bands, a curve), as text.
    struct StateSource
    {
        std::function<juce::String()> capture;
        std::function<void (const juce::String&)> restore;
    };
    void addStateSource (StateSource source);

    class Edit;
    using EditHold = std::shared_ptr<Edit>;
    // Message thread: joins the edit under way, or opens one. Keep the hold (captured by deferred
    // parts of the action) for as long as the action runs.
    EditHold holdEdit();
    bool isEditOpen() const noexcept { return openState != nullptr; }

private:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int parameterIndex) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int parameterIndex) override;
    void handleAsyncUpdate() override;

    struct EditState
    {
        std::vector<float> valuesBefore;
        std::vector<bool> touched;
        std::vector<juce::String> statesBefore;
    };

    bool isRecording() const;
    void releaseEdit();
    void finishEdit();

    juce::AudioProcessor& processor;
    juce::UndoManager& undoManager;
    // Parameter index and normalised value at the gesture's start, for the gestures still open.
    std::vector<std::pair<int, float>> openGestures;
    bool transactionOpen = false;
    std::vector<StateSource> stateSources;
    std::weak_ptr<Edit> openEdit;
    // What the edit under way found at its start; kept until it is recorded.
    std::unique_ptr<EditState> openState;
    JUCE_DECLARE_WEAK_REFERENCEABLE (ParameterUndoRecorder)
};

class ParameterUndoRecorder::Edit
{
public:
    explicit Edit (ParameterUndoRecorder& owner)
        : recorder (&owner) {}
    ~Edit();

private:
    friend class ParameterUndoRecorder;
    ParameterUndoRecorder* recorder;
    JUCE_DECLARE_NON_COPYABLE (Edit)
};

// What a processor whose editor records undo steps offers its editor's controls.
class UndoRecorderProvider
{
public:
    virtual ~UndoRecorderProvider() = default;
    virtual ParameterUndoRecorder& getUndoRecorder() noexcept = 0;
};

// The edit hold of the processor behind a parameter store; empty when it records nothing.
ParameterUndoRecorder::EditHold holdUserEdit (juce::AudioProcessorValueTreeState* store);
} // namespace zu::core

#include "core/ParameterUndoRecorder.h"

#include <algorithm>

namespace zu::core
{
namespace
{
    // One parameter from one normalised value to another, through the host like any edit.
    class ParameterValueChange final : public juce::UndoableAction
    {
    public:
        ParameterValueChange (juce::AudioProcessorParameter& p, float fromValue, float toValue)
            : parameter (p), from (fromValue), to (toValue) {}

        bool perform() override { return apply (to); }
        bool undo() override { return apply (from); }

    private:
        bool apply (float value)
        {
            // The first perform finds the value in place: the gesture has just set it.
            if (parameter.getValue() != value)
                parameter.setValueNotifyingHost (value);
            return true;
        }

        juce::AudioProcessorParameter& parameter;
        const float from, to;
    };
} // namespace

ParameterUndoRecorder::ParameterUndoRecorder (juce::AudioProcessor& p, juce::UndoManager& um)
    : processor (p), undoManager (um)
{
    processor.addListener (this);
}

ParameterUndoRecorder::~ParameterUndoRecorder()
{
    processor.removeListener (this);
    cancelPendingUpdate();
}

// The editor makes its gestures on the message thread; undo and redo set values without one.
bool ParameterUndoRecorder::isRecording() const
{
    return juce::MessageManager::existsAndIsCurrentThread() && ! undoManager.isPerformingUndoRedo();
}

void ParameterUndoRecorder::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int parameterIndex)
{
    auto* parameter = processor.getParameters()[parameterIndex];
    if (parameter == nullptr || ! isRecording())
        return;
    if (std::any_of (openGestures.begin(), openGestures.end(), [parameterIndex] (const auto& open)
                     { return open.first == parameterIndex; }))
        return;

    if (! transactionOpen)
        undoManager.beginNewTransaction();
    openGestures.emplace_back (parameterIndex, parameter->getValue());
}

void ParameterUndoRecorder::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int parameterIndex)
{
    const auto open = std::find_if (openGestures.begin(), openGestures.end(), [parameterIndex] (const auto& entry)
                                    { return entry.first == parameterIndex; });
    if (open == openGestures.end() || ! isRecording())
        return;
    const auto from = open->second;
    openGestures.erase (open);

    auto* parameter = processor.getParameters()[parameterIndex];
    if (parameter == nullptr || parameter->getValue() == from)
        return;
    undoManager.perform (new ParameterValueChange (*parameter, from, parameter->getValue()));
    transactionOpen = true;
    triggerAsyncUpdate();
}

void ParameterUndoRecorder::handleAsyncUpdate()
{
    transactionOpen = false;
    undoManager.beginNewTransaction();
}
} // namespace zu::core

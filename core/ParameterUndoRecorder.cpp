#include "core/ParameterUndoRecorder.h"

#include <algorithm>

namespace zu::core
{
void setParameterAsGesture (juce::AudioProcessorParameter& parameter, float normalisedValue)
{
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (normalisedValue);
    parameter.endChangeGesture();
}

namespace
{
    // Undo and redo move a value as the user would, inside a gesture, so a host's touch
    // automation takes the new value too; the recorder ignores these gestures.
    void restoreValue (juce::AudioProcessorParameter& parameter, float value)
    {
        if (parameter.getValue() != value)
            setParameterAsGesture (parameter, value);
    }

    // One parameter from one normalised value to another, through the host like any edit.
    class ParameterValueChange final : public juce::UndoableAction
    {
    public:
        ParameterValueChange (juce::AudioProcessorParameter& p, float fromValue, float toValue)
            : parameter (p), from (fromValue), to (toValue) {}

        // The first perform finds the value in place: the gesture has just set it.
        bool perform() override { return restoreValue (parameter, to), true; }
        bool undo() override { return restoreValue (parameter, from), true; }

    private:
        juce::AudioProcessorParameter& parameter;
        const float from, to;
    };

    // Everything one held edit changed: parameters first, then the state beside them, whose
    // restore may follow a band count the parameters just set.
    class EditChange final : public juce::UndoableAction
    {
    public:
        struct Value
        {
            juce::AudioProcessorParameter* parameter;
            float from, to;
        };
        struct State
        {
            const ParameterUndoRecorder::StateSource* source;
            juce::String from, to;
        };

        EditChange (std::vector<Value> v, std::vector<State> s)
            : values (std::move (v)), states (std::move (s)) {}

        bool perform() override
        {
            // The first perform finds everything in place: the edit has just made it.
            if (std::exchange (inPlace, false))
                return true;
            apply (false);
            return true;
        }

        bool undo() override
        {
            apply (true);
            return true;
        }

        int getSizeInUnits() override
        {
            size_t text = 0;
            for (const auto& s : states)
                text += (size_t) (s.from.length() + s.to.length());
            return 1 + (int) values.size() + (int) (text / 64);
        }

    private:
        void apply (bool backwards)
        {
            for (const auto& v : values)
                restoreValue (*v.parameter, backwards ? v.from : v.to);
            for (const auto& s : states)
                s.source->restore (backwards ? s.from : s.to);
        }

        std::vector<Value> values;
        std::vector<State> states;
        bool inPlace = true;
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
    // A fade may still hold the last edit; it must not report to a recorder that is gone.
    if (auto edit = openEdit.lock())
        edit->recorder = nullptr;
}

void ParameterUndoRecorder::addStateSource (StateSource source)
{
    stateSources.push_back (std::move (source));
}

ParameterUndoRecorder::Edit::~Edit()
{
    if (recorder != nullptr)
        recorder->releaseEdit();
}

ParameterUndoRecorder::EditHold ParameterUndoRecorder::holdEdit()
{
    jassert (juce::MessageManager::existsAndIsCurrentThread());
    if (auto open = openEdit.lock())
        return open;
    // An edit whose last hold went a moment ago, not yet recorded, goes on.
    if (openState == nullptr)
    {
        openState = std::make_unique<EditState>();
        for (auto* parameter : processor.getParameters())
            openState->valuesBefore.push_back (parameter->getValue());
        openState->touched.assign (openState->valuesBefore.size(), false);
        for (const auto& source : stateSources)
            openState->statesBefore.push_back (source.capture());
    }
    auto edit = std::make_shared<Edit> (*this);
    openEdit = edit;
    return edit;
}

// Recorded from a message of its own, after those the action posted while it ran.
void ParameterUndoRecorder::releaseEdit()
{
    juce::MessageManager::callAsync ([recorder = juce::WeakReference<ParameterUndoRecorder> (this)]
                                     {
                                         if (recorder != nullptr && recorder->openEdit.expired())
                                             recorder->finishEdit(); });
}

void ParameterUndoRecorder::finishEdit()
{
    const auto edit = std::move (openState);
    if (edit == nullptr)
        return;
    const auto& parameters = processor.getParameters();
    std::vector<EditChange::Value> values;
    for (size_t i = 0; i < edit->touched.size() && i < (size_t) parameters.size(); ++i)
        if (edit->touched[i] && parameters[(int) i]->getValue() != edit->valuesBefore[i])
            values.push_back ({ parameters[(int) i], edit->valuesBefore[i], parameters[(int) i]->getValue() });
    std::vector<EditChange::State> states;
    for (size_t i = 0; i < stateSources.size() && i < edit->statesBefore.size(); ++i)
        if (auto now = stateSources[i].capture(); now != edit->statesBefore[i])
            states.push_back ({ &stateSources[i], edit->statesBefore[i], std::move (now) });
    if (values.empty() && states.empty())
        return;

    undoManager.beginNewTransaction();
    undoManager.perform (new EditChange (std::move (values), std::move (states)));
    undoManager.beginNewTransaction();
    transactionOpen = false;
}

// The editor makes its gestures on the message thread; undo and redo set values without one.
bool ParameterUndoRecorder::isRecording() const
{
    return juce::MessageManager::existsAndIsCurrentThread() && ! undoManager.isPerformingUndoRedo();
}

// An edit takes any change the editor makes on the message thread while it is held, gesture or not.
void ParameterUndoRecorder::audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float)
{
    if (! isRecording() || openState == nullptr)
        return;
    if (parameterIndex >= 0 && (size_t) parameterIndex < openState->touched.size())
        openState->touched[(size_t) parameterIndex] = true;
}

void ParameterUndoRecorder::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int parameterIndex)
{
    auto* parameter = processor.getParameters()[parameterIndex];
    if (parameter == nullptr || ! isRecording() || openState != nullptr)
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
    // A gesture that an edit overtook ends inside it: the edit records the change.
    if (parameter == nullptr || parameter->getValue() == from || openState != nullptr)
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

ParameterUndoRecorder::EditHold holdUserEdit (juce::AudioProcessorValueTreeState* store)
{
    if (store == nullptr || ! juce::MessageManager::existsAndIsCurrentThread())
        return {};
    if (auto* provider = dynamic_cast<UndoRecorderProvider*> (&store->processor))
        return provider->getUndoRecorder().holdEdit();
    return {};
}
} // namespace zu::core

#include "gui/widgets/TwoValueRotarySliderAttachment.h"

namespace zu::gui
{
TwoValueRotarySliderAttachment::TwoValueRotarySliderAttachment (juce::AudioProcessorValueTreeState& store, const juce::String& lowID, const juce::String& highID, TwoValueSlider& control)
    : parameters (&store), slider (&control), lowParameterID (lowID), highParameterID (highID)
{
    auto* low = store.getParameter (lowID);
    auto* high = store.getParameter (highID);
    if (low == nullptr || high == nullptr)
        return;
    lowParameter = low;
    highParameter = high;

    const auto& range = low->getNormalisableRange();
    slider->setRange (range.start, range.end, range.interval, range.skew);
    slider->lowParameterID = lowID;
    slider->highParameterID = highID;
    slider->onValueChange = WriteBack { this };
    slider->onDragStart = [this]
    { beginDrag(); };
    slider->onDragEnd = [this]
    { endDrag(); };

    lowValue = low->getValue();
    highValue = high->getValue();
    updateSliderFromParameters();
    low->addListener (this);
    high->addListener (this);
}

TwoValueRotarySliderAttachment::~TwoValueRotarySliderAttachment()
{
    if (! isBound())
        return;
    lowParameter->removeListener (this);
    highParameter->removeListener (this);
    cancelPendingUpdate();
    // The control may outlive its binding; it must not call into a deleted attachment.
    endDrag();
    if (auto* callback = slider->onValueChange.target<WriteBack>(); callback != nullptr && callback->owner == this)
    {
        slider->onValueChange = nullptr;
        slider->onDragStart = nullptr;
        slider->onDragEnd = nullptr;
    }
}

void TwoValueRotarySliderAttachment::beginDrag()
{
    endDrag();
    dragEdit = core::holdUserEdit (parameters);
    draggedParameter = slider->getDragTarget() == TwoValueSlider::lowEnd ? lowParameter : highParameter;
    draggedParameter->beginChangeGesture();
}

void TwoValueRotarySliderAttachment::endDrag()
{
    if (auto* parameter = std::exchange (draggedParameter, nullptr))
        parameter->endChangeGesture();
    dragEdit.reset();
}

void TwoValueRotarySliderAttachment::WriteBack::operator()() const
{
    if (! owner->updating)
        owner->writeParameters();
}

void TwoValueRotarySliderAttachment::writeParameters()
{
    // Both ends are read first: writing the low parameter shows its value at once and would
    // otherwise move the high end back to the parameter's old value.
    const auto low = slider->getMinValue();
    const auto high = slider->getMaxValue();
    // A drag's end is inside its gesture; a one-shot change (typed, random, default, or the
    // other end pushed along by the drag) is a gesture of its own.
    for (auto [parameter, value] : { std::pair { lowParameter, low }, std::pair { highParameter, high } })
    {
        const auto normalised = parameter->convertTo0to1 (static_cast<float> (value));
        if (parameter == draggedParameter)
            parameter->setValueNotifyingHost (normalised);
        else if (parameter->getValue() != normalised)
            core::setParameterAsGesture (*parameter, normalised);
    }
}

void TwoValueRotarySliderAttachment::updateSliderFromParameters()
{
    if (! isBound())
        return;
    const auto wasUpdating = updating;
    updating = true;
    slider->setValues (lowParameter->convertFrom0to1 (lowValue.load()), highParameter->convertFrom0to1 (highValue.load()), true);
    updating = wasUpdating;
}

// Any thread: off the message thread only atomics and a flag are written.
void TwoValueRotarySliderAttachment::parameterValueChanged (int parameterIndex, float newValue)
{
    const auto isLow = parameterIndex == lowParameter->getParameterIndex();
    const auto isHigh = parameterIndex == highParameter->getParameterIndex();
    if (! (isLow || isHigh))
        return;
    if (isLow)
        lowValue.store (newValue);
    if (isHigh)
        highValue.store (newValue);

    if (juce::MessageManager::existsAndIsCurrentThread())
        updateSliderFromParameters();
    else
        triggerAsyncUpdate();
}
} // namespace zu::gui

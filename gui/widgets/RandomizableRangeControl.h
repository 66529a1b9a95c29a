#pragma once

#include "modulation/ModulatableRangeControl.h"

namespace zu::gui
{
// What the randomization registry needs of a two-value range slider: its lock key and tags, its
// range, both values and their defaults. The two-value rotary slider implements it; the
// component is the one getModulationComponent returns.
class RandomizableRangeControl : public modulation::ModulatableRangeControl
{
public:
    virtual juce::String getRandomizationKey() const = 0;
    virtual juce::StringArray getRandomizationTags() const = 0;
    // Minimum, maximum and skew of both ends.
    virtual juce::NormalisableRange<double> getRandomizationRange() const = 0;
    virtual double getLowValue() const = 0;
    virtual double getHighValue() const = 0;
    virtual double getDefaultLowValue() const = 0;
    virtual double getDefaultHighValue() const = 0;
    virtual void setLowValue (double value, juce::NotificationType) = 0;
    virtual void setHighValue (double value, juce::NotificationType) = 0;
};
} // namespace zu::gui

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zu::test
{
// Counts the repaints a component asks for: JUCE hands each one to the component's cached image.
struct RepaintCounter : juce::CachedComponentImage
{
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { return ++count, true; }
    bool invalidate (const juce::Rectangle<int>&) override { return ++count, true; }
    void releaseResources() override {}
    int count = 0;
};
} // namespace zu::test

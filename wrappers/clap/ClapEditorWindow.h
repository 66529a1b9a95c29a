#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace zu
{
// The processor's editor inside a window embedded in the host's window. Sizes follow the editor's
// own limits and aspect ratio; a resize the editor makes itself is passed on to the host.
class ClapEditorWindow : public juce::Component
{
public:
    ClapEditorWindow (std::unique_ptr<juce::AudioProcessorEditor> editor,
                      std::function<void (int width, int height)> requestHostResize);

    void attachToParent (void* nativeParent);
    bool isResizable() const;
    // The aspect ratio in integers, or false when the editor keeps none.
    bool getAspectRatio (uint32_t& width, uint32_t& height) const;
    // The nearest size the editor accepts that fits in the given one.
    void adjustSize (uint32_t& width, uint32_t& height) const;
    void setSizeFromHost (uint32_t width, uint32_t height);

private:
    void childBoundsChanged (juce::Component* child) override;

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::function<void (int, int)> requestHostResize;
    bool resizingForHost = false;

    JUCE_DECLARE_NON_COPYABLE (ClapEditorWindow)
};
} // namespace zu

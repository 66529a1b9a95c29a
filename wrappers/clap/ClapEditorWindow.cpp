/*
 * Embeds the plug-in's editor in a native window under the host's, and keeps the two sizes equal.
 * Sizes flow both ways: a host size is fitted to the editor's constrainer and applied to the
 * editor, while a size the editor takes itself is reported through the callback. Both paths end in
 * childBoundsChanged, where resizingForHost tells them apart.
 */
#include "ClapEditorWindow.h"

#include <numeric>

namespace zu
{
ClapEditorWindow::ClapEditorWindow (std::unique_ptr<juce::AudioProcessorEditor> e,
                                    std::function<void (int, int)> request)
    : editor (std::move (e)), requestHostResize (std::move (request))
{
    setOpaque (true);
    setBroughtToFrontOnMouseClick (true);
    // Sized before the editor becomes a child, so construction sends no resize request.
    setSize (editor->getWidth(), editor->getHeight());
    addAndMakeVisible (*editor);
}

void ClapEditorWindow::attachToParent (void* nativeParent)
{
    removeFromDesktop();
    addToDesktop (0, nativeParent);
    setVisible (true);
}

bool ClapEditorWindow::isResizable() const
{
    return editor->isResizable();
}

bool ClapEditorWindow::getAspectRatio (uint32_t& width, uint32_t& height) const
{
    auto* constrainer = editor->getConstrainer();
    if (constrainer == nullptr || constrainer->getFixedAspectRatio() <= 0.0)
        return false;

    // The smallest size has the exact ratio of whole pixels; reduced, it is the ratio itself.
    auto w = constrainer->getMinimumWidth();
    auto h = constrainer->getMinimumHeight();
    if (w <= 0 || h <= 0)
    {
        w = editor->getWidth();
        h = editor->getHeight();
    }
    // With both sides 0 the gcd is 0; the floor of 1 avoids dividing by it, and the final test
    // then returns false.
    const auto divisor = std::max (1, std::gcd (w, h));
    width = (uint32_t) (w / divisor);
    height = (uint32_t) (h / divisor);
    return width > 0 && height > 0;
}

void ClapEditorWindow::adjustSize (uint32_t& width, uint32_t& height) const
{
    auto* constrainer = editor->getConstrainer();
    // Capped at 65536 first, so a huge unsigned value cannot turn negative as an int.
    auto w = (int) std::min (width, (uint32_t) 1 << 16);
    auto h = (int) std::min (height, (uint32_t) 1 << 16);
    if (constrainer == nullptr)
    {
        width = (uint32_t) w;
        height = (uint32_t) h;
        return;
    }

    const auto aspect = constrainer->getFixedAspectRatio();
    // With aspect 2.0 and limits that allow it, 1000 x 400 becomes 800 x 400, and 600 x 400
    // becomes 600 x 300.
    if (aspect > 0.0)
    {
        // Largest size of the editor's proportions inside the offered one, then within the limits.
        if (w > juce::roundToInt (h * aspect))
            w = juce::roundToInt (h * aspect);
        w = juce::jlimit (constrainer->getMinimumWidth(), constrainer->getMaximumWidth(), w);
        h = juce::roundToInt (w / aspect);
    }
    else
    {
        w = juce::jlimit (constrainer->getMinimumWidth(), constrainer->getMaximumWidth(), w);
        h = juce::jlimit (constrainer->getMinimumHeight(), constrainer->getMaximumHeight(), h);
    }
    width = (uint32_t) w;
    height = (uint32_t) h;
}

void ClapEditorWindow::setSizeFromHost (uint32_t width, uint32_t height)
{
    adjustSize (width, height);
    // Set before the editor's setSize, which calls childBoundsChanged before it returns; otherwise
    // the host's own resize would be requested back from it.
    const juce::ScopedValueSetter<bool> fromHost (resizingForHost, true);
    editor->setSize ((int) width, (int) height);
}

void ClapEditorWindow::childBoundsChanged (juce::Component* child)
{
    if (child != editor.get())
        return;

    setSize (editor->getWidth(), editor->getHeight());
    if (! resizingForHost && requestHostResize)
        requestHostResize (editor->getWidth(), editor->getHeight());
}
} // namespace zu

#include "gui/shell/PostTabContent.h"

namespace zu::gui
{
namespace
{
    // Member order. The panel classes join here as they land: a create and a set-up each; the
    // output panel's set-up also hands it the preOutputLevel and outputLevel getters.
    std::vector<TabContentBase::PanelEntry> postEntries()
    {
        return {
            { "Post compressor", "post compressor", {}, {}, {}, {} },
            { "Post flanger", "post flanger", {}, {}, {}, {} },
            { "Post phaser", "post phaser", {}, {}, {}, {} },
            { "Post wah", "post wah", {}, {}, {}, {} },
            { "Tremolo", {}, {}, {}, {}, {} },
            { "Reverb", {}, {}, {}, {}, {} },
            { "Delay", {}, {}, {}, {}, {} },
            { "Output", {}, {}, {}, {}, {} },
        };
    }

    using P = PostTabContent;

    const std::vector<TabContentBase::GridPlace> postGrid {
        { 0, 20, 350 },
        { 0, 380, 370 },
        { 1, 20, 415 },
        { 1, 450, 320 },
        { 2, 20, 210 },
        { 2, 240, 440 },
        { 2, 690, 435 },
        { 2, 1130, 205 },
    };

    const std::vector<int> memberOrder { P::postCompressor, P::postFlanger, P::postPhaser, P::postWah, P::tremolo, P::reverb, P::delay, P::output };
} // namespace

PostTabContent::PostTabContent (zuCustomLookAndFeel& lf)
    : TabContentBase (lf,
                      postEntries(),
                      { memberOrder,
                        memberOrder,
                        { P::reverb, P::tremolo, P::delay, P::output, P::postCompressor, P::postFlanger, P::postPhaser, P::postWah },
                        memberOrder })
{
}

std::vector<juce::Rectangle<int>> PostTabContent::computeAreas() const
{
    return gridAreas (postGrid);
}
} // namespace zu::gui

/*
 * Supplies the tables from which TabContentBase builds and lays out the panels of the post stage.
 * Each entry pairs a panel class with a lambda that connects it to its effect object and the
 * parameter tree once createPanels runs. The entries, the grid places and the Panel enum share one
 * index, so a panel that is added or moved must change in all three, and in the order lists too.
 */
#include "gui/shell/PostTabContent.h"

#include "core/ParameterIds.h"
#include "core/ZuEffectAudioProcessor.h"
#include "gui/panels/post/DelayComponent.h"
#include "gui/panels/post/OutputComponent.h"
#include "gui/panels/post/ReverbComponent.h"
#include "gui/panels/post/TremoloComponent.h"
#include "gui/panels/pre/CompressorComponent.h"
#include "gui/panels/pre/FlangerComponent.h"
#include "gui/panels/pre/PhaserComponent.h"
#include "gui/panels/pre/WahComponent.h"

namespace zu::gui
{
namespace
{
    using Processor = ZuEffectAudioProcessor;

    // Member order. The output panel's meters show the level after the post stage and the final one.
    std::vector<TabContentBase::PanelEntry> postEntries()
    {
        using T = TabContentBase;
        // An entry's position is its Panel value, since the base class looks up panels, areas and
        // entries by that index. The first four classes also serve the Pre tab, so the effect
        // object and the parameter prefix select the post instance, and the title tells the two
        // apart on screen.
        return {
            T::entry<CompressorComponent> ("Post compressor", "post compressor", [] (auto& panel, Processor& p)
                                           { panel.setup (&p.effectChain.compressor2, &p.parameters, zu::ids::prefix::compressor2); }),
            T::entry<FlangerComponent> ("Post flanger", "post flanger", [] (auto& panel, Processor& p)
                                        { panel.setup (&p.effectChain.flanger2, &p.parameters, zu::ids::prefix::flanger2); }),
            T::entry<PhaserComponent> ("Post phaser", "post phaser", [] (auto& panel, Processor& p)
                                       { panel.setup (&p.effectChain.phaser2, &p.parameters, zu::ids::prefix::phaser2); }),
            T::entry<WahComponent> ("Post wah", "post wah", [] (auto& panel, Processor& p)
                                    { panel.setup (&p.effectChain.wah2, &p.parameters, zu::ids::prefix::wah2); }),
            T::entry<TremoloComponent> ("Tremolo", {}, [] (auto& panel, Processor& p)
                                        { panel.setup (&p.effectChain.tremolo, &p.parameters); }),
            T::entry<ReverbComponent> ("Reverb", {}, [] (auto& panel, Processor& p)
                                       { panel.setup (&p.effectChain.reverb, &p.parameters); }),
            T::entry<DelayComponent> ("Delay", {}, [] (auto& panel, Processor& p)
                                      { panel.setup (&p.effectChain.delay, &p.parameters); }),
            T::entry<OutputComponent> ("Output", {}, [] (auto& panel, Processor& p)
                                       {
                                           panel.setup (&p.parameters);
                                           // The panel keeps asking through these lambdas, which
                                           // hold the processor by reference, so the processor
                                           // must outlive the panel.
                                           panel.setLevelSources ([&p] { return p.preOutputLevel.load(); }, [&p] { return p.outputLevel.load(); }); }),
        };
    }

    using PostTab = PostTabContent;

    // Row, x and width before scaling, in Panel order. Places in one row must not overlap: in row
    // 2 the first ends at 20 + 210 = 230 and the next starts at 240.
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

    // Holds each Panel value once; a value left out of the creation list would leave that panel
    // uncreated and its place marked as empty.
    const std::vector<int> postMemberOrder { PostTab::postCompressor, PostTab::postFlanger, PostTab::postPhaser, PostTab::postWah, PostTab::tremolo, PostTab::reverb, PostTab::delay, PostTab::output };
} // namespace

// The four lists are creation, set-up, randomization context and reported bounds, in that order.
// Only the context list differs here: it starts with reverb, tremolo, delay and output before the
// four panels named post.
PostTabContent::PostTabContent (zuCustomLookAndFeel& lf)
    : TabContentBase (lf,
                      postEntries(),
                      { postMemberOrder,
                        postMemberOrder,
                        { PostTab::reverb, PostTab::tremolo, PostTab::delay, PostTab::output, PostTab::postCompressor, PostTab::postFlanger, PostTab::postPhaser, PostTab::postWah },
                        postMemberOrder })
{
}

// Computed anew on each call, so a changed look-and-feel scale takes effect at the next resized().
std::vector<juce::Rectangle<int>> PostTabContent::computeAreas() const
{
    return gridAreas (postGrid);
}
} // namespace zu::gui

#pragma once

#include "gui/shell/MakerBrand.h"

class zuCustomLookAndFeel;

// The About box: title, version, description, the maker's link and three small buttons for the
// maker's chat community, e-mail and IRC channel. Shown by the header in a modal overlay.
class zuAbout : public juce::Component,
                private juce::Button::Listener
{
public:
    static constexpr int baseWidth = 500;
    static constexpr int baseHeight = 400;

    explicit zuAbout (zuCustomLookAndFeel* lookAndFeelToUse);
    ~zuAbout() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // Where the link buttons send their address; tests replace it so that no program is started.
    zu::gui::brand::LinkOpener openLink = zu::gui::brand::openInBrowser;

    // The logo images in one colour, shaped by the source image's alpha.
    static juce::Image tintByAlpha (const juce::Image& mask, juce::Colour colour);
    static juce::Image drawEnvelope (juce::Colour colour);
    static juce::Image drawHashSign (juce::Colour colour);

private:
    void buttonClicked (juce::Button*) override;
    juce::Image renderChatLogoMask() const;

    zuCustomLookAndFeel* lf;

public:
    juce::Label titleLabel, versionLabel, descriptionLabel, byLabel;
    juce::HyperlinkButton makerLink;
    juce::ImageButton chatButton, emailButton, ircButton;

private:
    juce::Typeface::Ptr titleTypeface;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (zuAbout)
};

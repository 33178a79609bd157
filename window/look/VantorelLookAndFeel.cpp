#include "window/look/VantorelLookAndFeel.h"

#include <EmbeddedResources.h>

namespace
{
    constexpr float cornerSize = 3.0f;

    juce::Font makeButtonFont()
    {
        return juce::Font (juce::Typeface::createSystemTypefaceFor (EmbeddedResources::segoeui_ttf,
                                                                   (size_t) EmbeddedResources::segoeui_ttfSize));
    }
}

VantorelLookAndFeel::VantorelLookAndFeel()
    : buttonFont (makeButtonFont())
{
    setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (0xffff0000));
}

VantorelLookAndFeel::~VantorelLookAndFeel() = default;

void VantorelLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                          bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    g.setColour (shouldDrawButtonAsHighlighted && ! shouldDrawButtonAsDown ? lightColour : backgroundColour);
    g.fillRoundedRectangle (0.0f, 0.0f, (float) button.getWidth(), (float) button.getHeight(), cornerSize);
}

void VantorelLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setFont (buttonFont);
    g.setFont (20.0f);
    g.setColour (button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                            : juce::TextButton::textColourOffId)
                       .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));

    const auto width = button.getWidth();
    const auto height = button.getHeight();

    // The indents follow the font's own height (14), not the 20 it is drawn at.
    const auto yIndent = juce::jmin (4, juce::roundToInt ((float) height * 0.3f));
    const auto corner = juce::jmin (width, height) / 2;
    const auto fontHeight = juce::roundToInt (buttonFont.getHeight() * 0.6f);
    const auto leftIndent = juce::jmin (fontHeight, 2 + corner / (button.isConnectedOnLeft() ? 4 : 2));
    const auto rightIndent = juce::jmin (fontHeight, 2 + corner / (button.isConnectedOnRight() ? 4 : 2));
    const auto textWidth = width - leftIndent - rightIndent;

    if (textWidth > 0)
        g.drawFittedText (button.getButtonText(), leftIndent, yIndent, textWidth, height - 2 * yIndent,
                          juce::Justification::centred, 2, 0.0f);
}

void VantorelLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool,
                                  int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox& box)
{
    g.setColour (lightColour);
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, cornerSize);

    const auto bx = (float) buttonX;
    const auto by = (float) buttonY;
    const auto bw = (float) buttonW;
    const auto bh = (float) buttonH;

    juce::Path arrows;
    arrows.addTriangle (bx + bw * 0.5f, by + bh * (0.45f - 0.2f),
                        bx + bw * (1.0f - 0.3f), by + bh * 0.45f,
                        bx + bw * 0.3f, by + bh * 0.45f);
    arrows.addTriangle (bx + bw * 0.5f, by + bh * (0.55f + 0.2f),
                        bx + bw * (1.0f - 0.3f), by + bh * 0.55f,
                        bx + bw * 0.3f, by + bh * 0.55f);

    g.setColour (box.findColour (juce::ComboBox::arrowColourId).withMultipliedAlpha (box.isEnabled() ? 1.0f : 0.3f));
    g.fillPath (arrows);
}

void VantorelLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    g.setColour (label.findColour (juce::Label::backgroundColourId));
    g.fillRoundedRectangle (label.getLocalBounds().toFloat(), cornerSize);

    // While editing, the editor draws the text on top.
    if (label.isBeingEdited())
        return;

    const auto font = label.getFont();
    const auto textArea = label.getBorderSize().subtractedFrom (label.getLocalBounds());

    g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (label.isEnabled() ? 1.0f : 0.5f));
    g.setFont (font);
    g.drawFittedText (label.getText(), textArea, label.getJustificationType(),
                      juce::jmax (1, (int) ((float) textArea.getHeight() / font.getHeight())),
                      label.getMinimumHorizontalScale());
}

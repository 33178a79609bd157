#include "window/main/PanelLook.h"
#include "window/look/WholeText.h"

#include <cstring>

void PanelLook::setUpButton (juce::TextButton& button, const juce::String& text, bool hasOnColour) const
{
    button.setButtonText (text);
    button.setColour (juce::TextButton::buttonColourId, Palette::accent);

    if (hasOnColour)
        button.setColour (juce::TextButton::buttonOnColourId, Palette::on);

    button.setLookAndFeel (&lookAndFeel);
}

void PanelLook::setUpField (juce::Label& label) const
{
    label.setLookAndFeel (&lookAndFeel);
    label.setColour (juce::Label::textColourId, Palette::dark);
    label.setColour (juce::Label::backgroundColourId, Palette::light);
    label.setFont (labelFont.withPointHeight (13.0f));
    label.setJustificationType (juce::Justification::centred);
}

void PanelLook::setUpReadout (juce::Label& label) const
{
    label.setFont (labelFont.withPointHeight (13.0f));
    label.setJustificationType (juce::Justification::centredRight);
    label.setColour (juce::Label::textColourId, Palette::light);
}

void PanelLook::setUpBox (juce::ComboBox& box) const
{
    box.setEditableText (false);
    box.setJustificationType (juce::Justification::centred);
    box.setLookAndFeel (&lookAndFeel);
}

void PanelLook::drawTitleBar (juce::Graphics& g, const juce::String& title) const
{
    const auto bar = titleBar();
    g.setColour (Palette::light);
    g.fillRoundedRectangle (bar.toFloat(), 3.0f);

    // Every text is drawn whole: where a platform's font engine measures it wider
    // than its place, it is squeezed a little rather than cut (see WholeText).
    g.setColour (Palette::dark);
    g.setFont (textFont.withPointHeight (15.0f));
    WholeText::draw (g, title, bar.withTrimmedLeft (10), juce::Justification::left);
}

void PanelLook::drawStatus (juce::Graphics& g, const StatusText::Short& status, const juce::String& title) const
{
    if (status.text.isEmpty())
        return;

    // Right of the title, never over it; a long text (a port's path) takes two lines.
    const auto titleRight = 20 + (int) std::ceil (textFont.withPointHeight (15.0f).getStringWidthFloat (title));
    const auto area = titleBar().withLeft (titleRight + 8).withTrimmedRight (8);

    g.setColour (status.tone == StatusText::Tone::attention ? Palette::dark : Palette::accent);
    g.setFont (textFont.withPointHeight (13.0f));
    g.drawFittedText (status.text, area, juce::Justification::centredRight, 2, 0.8f);
}

void PanelLook::showIfChanged (juce::Label& label, std::optional<float>& shown, float value,
                               juce::String (*format) (float))
{
    // The display ticks whether or not the tracker moves: an unchanged value costs
    // no text formatting. Compared bit for bit, so -0 and NaN show as they would.
    if (shown.has_value() && std::memcmp (&*shown, &value, sizeof (value)) == 0)
        return;

    shown = value;
    label.setText (format (value), juce::dontSendNotification);
}

#include "ui/MainComponent.h"
#include "ui/WholeText.h"

// Every text is drawn whole: where a platform's font engine measures it wider
// than its place, it is squeezed a little rather than cut (see WholeText).

namespace
{
const juce::String inputTitle ("Input Configuration"), outputTitle ("Output Configuration");
} // namespace

void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (darkColour);

    g.setColour (accentColour);
    g.setFont (brandFont.withPointHeight (25.0f));
    WholeText::draw (g, "velmora", { 10, 0, 90, 38 }, juce::Justification::bottomLeft);

    g.setColour (lightColour);
    g.setFont (textFont.withPointHeight (17.0f));
    WholeText::draw (g, "Vantorel", { 100, 0, 190, 33 }, juce::Justification::bottomRight);

    for (auto barY : { 40, 220, 350 })
        g.fillRoundedRectangle (10.0f, (float) barY, 280.0f, 50.0f, 3.0f);

    g.setColour (darkColour);
    g.setFont (textFont.withPointHeight (15.0f));
    WholeText::draw (g, inputTitle, { 20, 40, 270, 50 }, juce::Justification::left);
    WholeText::draw (g, "IMU Orientation", { 20, 220, 270, 50 }, juce::Justification::left);
    WholeText::draw (g, outputTitle, { 20, 350, 270, 50 }, juce::Justification::left);

    if (serialImage.isValid())
        g.drawImageAt (serialImage, 210, 52);

    // After the image, which is drawn in the bar's own colour over the input bar's right end.
    drawStatus (g, shownInputStatus, inputTitleBar, inputTitle);
    drawStatus (g, shownOutputStatus, outputTitleBar, outputTitle);

    g.setColour (lightColour);
    g.setFont (textFont.withPointHeight (14.0f));

    if (serialButton.getToggleState())
        WholeText::draw (g, "Port List:", { 10, 180, 135, 30 }, juce::Justification::centred);

    // These take the place of the serial controls, which are hidden for OSC.
    if (oscButton.getToggleState())
    {
        WholeText::draw (g, "Receiving port: 8888", { 10, 140, 280, 30 }, juce::Justification::centred);
        WholeText::draw (g, "OSC address: /bridge/quat", { 10, 170, 280, 30 }, juce::Justification::centred);
    }

    g.setFont (textFont.withPointHeight (13.0f));
    WholeText::draw (g, "Roll (Y):", { 20, 280, 125, 20 }, juce::Justification::centredLeft);
    WholeText::draw (g, "Pitch (X):", { 20, 300, 125, 20 }, juce::Justification::centredLeft);
    WholeText::draw (g, "Yaw (Z):", { 20, 320, 125, 20 }, juce::Justification::centredLeft);

    g.setColour (accentColour);
    g.setFont (textFont.withPointHeight (12.0f));
    const auto footerY = getHeight() - 30;
    WholeText::draw (g, juce::String ("version ") + JUCE_APPLICATION_VERSION_STRING, { 10, footerY, 280, 20 }, juce::Justification::bottomLeft);
    WholeText::draw (g, "free software, built with JUCE", { 10, footerY, 280, 20 }, juce::Justification::bottomRight);
}

void MainComponent::drawStatus (juce::Graphics& g, const StatusText::Short& status,
                                juce::Rectangle<int> titleBar, const juce::String& title) const
{
    if (status.text.isEmpty())
        return;

    // Right of the title, never over it; a long text (a port's path) takes two lines.
    const auto titleRight = 20 + (int) std::ceil (textFont.withPointHeight (15.0f).getStringWidthFloat (title));
    const auto area = titleBar.withLeft (titleRight + 8).withTrimmedRight (8);

    g.setColour (status.tone == StatusText::Tone::attention ? darkColour : accentColour);
    g.setFont (textFont.withPointHeight (13.0f));
    g.drawFittedText (status.text, area, juce::Justification::centredRight, 2, 0.8f);
}

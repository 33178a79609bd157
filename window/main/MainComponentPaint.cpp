#include "window/main/MainComponent.h"
#include "window/look/WholeText.h"

// Every text is drawn whole: where a platform's font engine measures it wider
// than its place, it is squeezed a little rather than cut (see WholeText).

namespace
{
const juce::String inputTitle ("Input Configuration"), outputTitle ("Output Configuration");

// A line naming a long path gives up the path's first folders, never the file's
// name, when even squeezed it would not fit.
juce::String withPathFitted (const juce::Font& font, const juce::String& line, float width)
{
    const auto separator = juce::File::getSeparatorString();
    const auto first = line.indexOf (separator);
    const auto squeezable = width / WholeText::minimumHorizontalScale;
    auto rest = first;
    auto fitted = line;

    while (first >= 0 && ! WholeText::fitsWidth (font, fitted, squeezable))
    {
        const auto next = line.indexOf (rest + 1, separator);

        if (next < 0)
            break;

        rest = next;
        fitted = line.substring (0, first) + juce::String::charToString ((juce::juce_wchar) 0x2026) + line.substring (rest);
    }

    return fitted;
}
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

    if (const auto settingsLines = settingsFooterLines(); ! settingsLines.isEmpty())
    {
        // In the light colour: it asks for the user's attention, as the usual
        // footer does not.
        g.setColour (lightColour);
        const auto font = textFont.withPointHeight (11.0f);
        g.setFont (font);
        const auto area = footerArea();
        const auto lineHeight = area.getHeight() / 2;

        for (int i = 0; i < juce::jmin (2, settingsLines.size()); ++i)
            WholeText::draw (g, withPathFitted (font, settingsLines[i], (float) area.getWidth()),
                             area.withY (area.getY() + i * lineHeight).withHeight (lineHeight),
                             juce::Justification::centredLeft);

        return;
    }

    g.setColour (accentColour);
    g.setFont (textFont.withPointHeight (12.0f));
    const auto footerY = getHeight() - 30;
    WholeText::draw (g, juce::String ("version ") + JUCE_APPLICATION_VERSION_STRING, { 10, footerY, 280, 20 }, juce::Justification::bottomLeft);
    WholeText::draw (g, "free software, built with JUCE", { 10, footerY, 280, 20 }, juce::Justification::bottomRight);
}

juce::StringArray MainComponent::settingsFooterLines() const
{
    return settingsFile != nullptr ? SettingsMessages::footerLines (*settingsFile) : juce::StringArray();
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

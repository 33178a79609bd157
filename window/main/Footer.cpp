#include "window/main/Footer.h"
#include "window/look/WholeText.h"

namespace
{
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

Footer::Footer (const PanelLook& lookToUse)
    : look (lookToUse)
{
    setInterceptsMouseClicks (false, false);
}

void Footer::paint (juce::Graphics& g)
{
    if (const auto lines = settingsLines != nullptr ? settingsLines() : juce::StringArray(); ! lines.isEmpty())
    {
        // In the light colour: it asks for the user's attention, as the usual
        // footer does not.
        g.setColour (Palette::light);
        const auto font = look.textFont.withPointHeight (11.0f);
        g.setFont (font);
        const auto lineHeight = textArea.getHeight() / 2;

        for (int i = 0; i < juce::jmin (2, lines.size()); ++i)
            WholeText::draw (g, withPathFitted (font, lines[i], (float) textArea.getWidth()),
                             textArea.withY (textArea.getY() + i * lineHeight).withHeight (lineHeight),
                             juce::Justification::centredLeft);

        return;
    }

    g.setColour (Palette::accent);
    g.setFont (look.textFont.withPointHeight (12.0f));
    const juce::Rectangle<int> usual { 10, 5, 280, 20 };
    WholeText::draw (g, juce::String ("version ") + JUCE_APPLICATION_VERSION_STRING, usual, juce::Justification::bottomLeft);
    WholeText::draw (g, "free software, built with JUCE", usual, juce::Justification::bottomRight);
}

#include "window/look/WholeText.h"

namespace WholeText
{
bool fitsWidth (const juce::Font& font, const juce::String& text, float width)
{
    juce::Array<int> glyphs;
    juce::Array<float> xOffsets;
    font.getGlyphPositions (text, glyphs, xOffsets);

    // drawText's own test (juce::GlyphArrangement::addCurtailedLineOfText):
    // the line is cut at the first glyph that ends beyond width + 1.
    for (int i = 1; i < xOffsets.size(); ++i)
        if (xOffsets.getUnchecked (i) > width + 1.0f)
            return false;

    return true;
}

juce::GlyphArrangement layOut (const juce::Font& font, const juce::String& text,
                               juce::Rectangle<int> area, juce::Justification justification)
{
    const auto box = area.toFloat();
    juce::GlyphArrangement glyphs;

    if (fitsWidth (font, text, box.getWidth()))
    {
        // The same steps as juce::Graphics::drawText, so the pixels are its own.
        glyphs.addCurtailedLineOfText (font, text, 0.0f, 0.0f, box.getWidth(), true);
        glyphs.justifyGlyphs (0, glyphs.getNumGlyphs(), box.getX(), box.getY(), box.getWidth(), box.getHeight(),
                              justification);
    }
    else
    {
        glyphs.addFittedText (font, text, box.getX(), box.getY(), box.getWidth(), box.getHeight(),
                              justification, 1, minimumHorizontalScale);
    }

    return glyphs;
}

void draw (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, juce::Justification justification)
{
    if (text.isEmpty() || area.isEmpty())
        return;

    layOut (g.getCurrentFont(), text, area, justification).draw (g);
}
}

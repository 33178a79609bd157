#pragma once

#include <juce_graphics/juce_graphics.h>

/**
    One line of text drawn whole into its rectangle.

    juce::Graphics::drawText cuts a text that its font measures wider than the
    rectangle and ends it with an ellipsis. On Windows the font engine (GDI)
    measures some embedded fonts wider than it draws them, so a word that shows
    whole on Linux loses its end there. These functions draw exactly as
    drawText does whenever the font's measure says the text fits, and otherwise
    squeeze it horizontally, down to minimumHorizontalScale, instead of cutting
    it. Only a text too wide even squeezed is shortened, as drawFittedText does.

    [message thread] like any painting; layOut itself touches no shared state.
*/
namespace WholeText
{
    /** The narrowest a too-wide text is squeezed to, as a fraction of its width. */
    inline constexpr float minimumHorizontalScale = 0.8f;

    /** True when drawText would draw this text in a rectangle of that width
        without cutting it: no glyph ends more than one pixel beyond the width.
    */
    bool fitsWidth (const juce::Font& font, const juce::String& text, float width);

    /** The glyphs drawText lays out when the text fits; otherwise those of
        drawFittedText on one line with minimumHorizontalScale.
    */
    juce::GlyphArrangement layOut (const juce::Font& font, const juce::String& text,
                                   juce::Rectangle<int> area, juce::Justification justification);

    /** Draws the text with the context's current font and colour. */
    void draw (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
               juce::Justification justification);
}

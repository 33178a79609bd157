#include <gtest/gtest.h>

#include "window/look/WholeText.h"

#include <EmbeddedResources.h>

namespace
{
    juce::Font embeddedFont (const char* data, int size, float pointHeight)
    {
        return juce::Font (juce::Typeface::createSystemTypefaceFor (data, (size_t) size)).withPointHeight (pointHeight);
    }

    /** The window's fonts: the brand word's bold and the texts' regular. */
    juce::Font brandFont()   { return embeddedFont (EmbeddedResources::Tbold_ttf, EmbeddedResources::Tbold_ttfSize, 25.0f); }
    juce::Font textFont (float points = 15.0f)
    {
        return embeddedFont (EmbeddedResources::segoeui_ttf, EmbeddedResources::segoeui_ttfSize, points);
    }

    juce::String charactersOf (juce::GlyphArrangement glyphs)
    {
        juce::String text;

        for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
            text += juce::String::charToString (glyphs.getGlyph (i).getCharacter());

        return text;
    }

    /** The glyphs drawText lays out for this text and width (before justifying). */
    juce::String keptByDrawText (const juce::Font& font, const juce::String& text, float width)
    {
        juce::GlyphArrangement glyphs;
        glyphs.addCurtailedLineOfText (font, text, 0.0f, 0.0f, width, true);
        return charactersOf (glyphs);
    }

    juce::Image render (const std::function<void (juce::Graphics&)>& paint)
    {
        juce::Image image (juce::Image::ARGB, 300, 60, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        g.setColour (juce::Colour (0xff6580c8));
        paint (g);
        return image;
    }

    int countDifferences (const juce::Image& a, const juce::Image& b)
    {
        int count = 0;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                count += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;

        return count;
    }

    struct Case
    {
        const char* text;
        bool brand;
        juce::Justification justification;
    };

    const Case windowTexts[] {
        { "velmora", true, juce::Justification::bottomLeft },
        { "Vantorel", false, juce::Justification::bottomRight },
        { "Input Configuration", false, juce::Justification::left },
        { "Receiving port: 8888", false, juce::Justification::centred },
        { "Roll (Y):", false, juce::Justification::centredLeft },
    };

    juce::Font fontFor (const Case& c) { return c.brand ? brandFont() : textFont(); }
}

// Where the text fits, the window must look exactly as drawText draws it: the
// rectangle is as wide as the font's own measure says, so this holds on any
// platform, whatever its font engine.
TEST (WholeText, DrawsExactlyAsDrawTextWhereTheTextFits)
{
    for (const auto& c : windowTexts)
    {
        const auto font = fontFor (c);
        const auto width = (int) std::ceil (font.getStringWidthFloat (c.text)) + 6;
        const juce::Rectangle<int> area { 7, 3, width, 40 };
        ASSERT_TRUE (WholeText::fitsWidth (font, c.text, (float) width)) << c.text;

        const auto drawn = render ([&] (juce::Graphics& g)
        {
            g.setFont (font);
            g.drawText (c.text, area, c.justification, true);
        });
        const auto whole = render ([&] (juce::Graphics& g)
        {
            g.setFont (font);
            WholeText::draw (g, c.text, area, c.justification);
        });

        EXPECT_EQ (countDifferences (drawn, whole), 0) << c.text;
    }
}

// The test drawText uses to cut a line, at the edge: within one pixel of the
// measured width it keeps the text, beyond it the text loses its end.
TEST (WholeText, FitsWhereDrawTextKeepsTheWholeText)
{
    for (const auto& c : windowTexts)
    {
        const auto font = fontFor (c);
        const auto measured = font.getStringWidthFloat (c.text);

        for (float width = measured - 3.0f; width <= measured + 1.0f; width += 0.25f)
            EXPECT_EQ (WholeText::fitsWidth (font, c.text, width), keptByDrawText (font, c.text, width) == c.text)
                << c.text << " in " << width << " of " << measured;
    }
}

// What GDI does to the brand word on Windows: the font measures the text wider
// than its rectangle. drawText ends it in "..."; drawn whole, every letter is
// kept, squeezed into the rectangle.
TEST (WholeText, SqueezesATextMeasuredWiderThanItsRectangle)
{
    for (const auto& c : windowTexts)
    {
        const auto font = fontFor (c);
        const auto measured = font.getStringWidthFloat (c.text);

        for (const auto scale : { 0.97f, 0.9f, WholeText::minimumHorizontalScale + 0.01f })
        {
            const juce::Rectangle<int> area { 10, 0, (int) (measured * scale), 38 };
            ASSERT_FALSE (WholeText::fitsWidth (font, c.text, (float) area.getWidth()));
            ASSERT_NE (keptByDrawText (font, c.text, (float) area.getWidth()), c.text);

            auto glyphs = WholeText::layOut (font, c.text, area, c.justification);
            EXPECT_EQ (charactersOf (glyphs), c.text) << "at " << scale;

            const auto bounds = glyphs.getBoundingBox (0, -1, true);
            EXPECT_GE (bounds.getX(), (float) area.getX() - 0.5f) << c.text << " at " << scale;
            EXPECT_LE (bounds.getRight(), (float) area.getRight() + 0.5f) << c.text << " at " << scale;
            EXPECT_EQ (font.getHeight(), glyphs.getGlyph (0).getBounds().getHeight()) << "squeezed, not shrunk";
        }
    }
}

// A text too wide even squeezed stays inside its rectangle all the same.
TEST (WholeText, ATextTooWideToSqueezeStaysInItsRectangle)
{
    const auto font = textFont();
    const juce::String text ("OSC address: /bridge/quat");
    const juce::Rectangle<int> area { 10, 0, (int) (font.getStringWidthFloat (text) * 0.5f), 30 };

    auto glyphs = WholeText::layOut (font, text, area, juce::Justification::centred);
    ASSERT_GT (glyphs.getNumGlyphs(), 0);
    EXPECT_LE (glyphs.getBoundingBox (0, -1, true).getRight(), (float) area.getRight() + 0.5f);
    EXPECT_GE (glyphs.getBoundingBox (0, -1, true).getX(), (float) area.getX() - 0.5f);
}

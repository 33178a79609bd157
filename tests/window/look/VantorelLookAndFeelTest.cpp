#include <gtest/gtest.h>

#include "window/look/VantorelLookAndFeel.h"

namespace
{
    const juce::Colour offColour { 0xff3a4a6b };
    const juce::Colour onColour { 0xff2e8b57 };

    juce::Image blankImage (int w, int h)
    {
        return juce::Image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    }

    /** The largest alpha of any pixel: how strongly something was drawn. */
    int maxAlpha (const juce::Image& image)
    {
        int result = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                result = juce::jmax (result, (int) image.getPixelAt (x, y).getAlpha());

        return result;
    }

    /** Rows holding any drawn pixel, merged into runs (lines of text). */
    int countInkBands (const juce::Image& image)
    {
        int bands = 0;
        bool inBand = false;

        for (int y = 0; y < image.getHeight(); ++y)
        {
            bool ink = false;

            for (int x = 0; x < image.getWidth() && ! ink; ++x)
                ink = image.getPixelAt (x, y).getAlpha() > 64;

            bands += (ink && ! inBand) ? 1 : 0;
            inBand = ink;
        }

        return bands;
    }

    bool nearlyEqual (juce::Colour a, juce::Colour b, int tolerance = 2)
    {
        return std::abs (a.getRed() - b.getRed()) <= tolerance
            && std::abs (a.getGreen() - b.getGreen()) <= tolerance
            && std::abs (a.getBlue() - b.getBlue()) <= tolerance
            && std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
    }
}

class VantorelLookAndFeelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        button.setLookAndFeel (&lookAndFeel);
        button.setColour (juce::TextButton::buttonColourId, offColour);
        button.setColour (juce::TextButton::buttonOnColourId, onColour);
        button.setButtonText ("Reset");
        button.setSize (80, 30);
    }

    void TearDown() override
    {
        button.setLookAndFeel (nullptr);
    }

    juce::Image drawBackground (bool highlighted, bool down)
    {
        auto image = blankImage (button.getWidth(), button.getHeight());
        juce::Graphics g (image);
        lookAndFeel.drawButtonBackground (g, button,
                                          button.findColour (button.getToggleState() ? juce::TextButton::buttonOnColourId
                                                                                     : juce::TextButton::buttonColourId),
                                          highlighted, down);
        return image;
    }

    juce::Image drawText()
    {
        auto image = blankImage (button.getWidth(), button.getHeight());
        juce::Graphics g (image);
        lookAndFeel.drawButtonText (g, button, false, false);
        return image;
    }

    VantorelLookAndFeel lookAndFeel;
    juce::TextButton button;
};

TEST_F (VantorelLookAndFeelTest, ButtonBackgroundFollowsToggleHoverAndPress)
{
    struct Case { const char* what; bool on, highlighted, down; juce::Colour expected; };

    const std::vector<Case> cases {
        { "off",                  false, false, false, offColour },
        { "on",                   true,  false, false, onColour },
        { "hovered",              false, true,  false, lookAndFeel.lightColour },
        { "on and hovered",       true,  true,  false, lookAndFeel.lightColour },
        { "on, hovered, pressed", true,  true,  true,  onColour },
        { "pressed",              false, false, true,  offColour },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        button.setToggleState (c.on, juce::dontSendNotification);
        const auto image = drawBackground (c.highlighted, c.down);

        // The whole area is filled, edges included (no outline, no shading); only
        // the rounded corners are left partly uncovered.
        EXPECT_EQ (image.getPixelAt (40, 15), c.expected);
        EXPECT_EQ (image.getPixelAt (0, 15), c.expected);
        EXPECT_EQ (image.getPixelAt (40, 29), c.expected);
        EXPECT_LT (image.getPixelAt (0, 0).getAlpha(), 255);
    }
}

TEST_F (VantorelLookAndFeelTest, ToggledButtonPaintsItsOnColour)
{
    button.setToggleState (true, juce::dontSendNotification);
    auto image = blankImage (80, 30);
    juce::Graphics g (image);
    button.paintEntireComponent (g, false);

    EXPECT_EQ (image.getPixelAt (3, 15), onColour);
}

TEST_F (VantorelLookAndFeelTest, DisabledButtonTextIsHalfAlpha)
{
    button.setButtonText ("MMMM");
    const auto enabled = maxAlpha (drawText());

    // Enabled means the button and its parents: disable the parent.
    juce::Component parent;
    parent.addAndMakeVisible (button);
    parent.setEnabled (false);
    const auto disabled = maxAlpha (drawText());
    parent.removeChildComponent (&button);

    EXPECT_GE (enabled, 250);
    EXPECT_NEAR (disabled, 128, 2);
}

TEST_F (VantorelLookAndFeelTest, ButtonTooNarrowForItsIndentsDrawsNoText)
{
    button.setButtonText ("W");

    // Width 6, height 30: corner 3, indents min (8, 2 + 3 / 2) = 3 each, no room left.
    button.setSize (6, 30);
    EXPECT_EQ (maxAlpha (drawText()), 0);

    button.setSize (40, 30);
    EXPECT_GT (maxAlpha (drawText()), 200);
}

TEST_F (VantorelLookAndFeelTest, LongTextBreaksOverTwoLines)
{
    // Too wide for one line even squashed to the default minimum scale.
    button.setButtonText ("Connect Serial");
    button.setSize (64, 56);
    EXPECT_EQ (countInkBands (drawText()), 2);

    button.setButtonText ("Reset");
    EXPECT_EQ (countInkBands (drawText()), 1);
}

TEST_F (VantorelLookAndFeelTest, ComboBoxKeepsItsFillAndDimsArrowsWhenDisabled)
{
    juce::ComboBox box;
    box.setSize (120, 24);
    box.setLookAndFeel (&lookAndFeel);

    const auto draw = [&]
    {
        auto image = blankImage (120, 24);
        juce::Graphics g (image);
        lookAndFeel.drawComboBox (g, 120, 24, false, 100, 0, 20, 24, box);
        return image;
    };

    const auto light = lookAndFeel.lightColour;
    const auto arrows = juce::Colour (0x99000000);
    EXPECT_EQ (box.findColour (juce::ComboBox::arrowColourId), arrows);

    struct Case { bool enabled; float alphaFactor; };

    for (const auto& c : { Case { true, 1.0f }, Case { false, 0.3f } })
    {
        SCOPED_TRACE (c.enabled ? "enabled" : "disabled");
        box.setEnabled (c.enabled);
        const auto image = draw();

        EXPECT_EQ (image.getPixelAt (50, 12), light);
        EXPECT_EQ (image.getPixelAt (0, 12), light);

        // Inside the upper arrow (rows 6..10 at x 110) and between the two (row 12).
        const auto expectedArrow = light.overlaidWith (arrows.withMultipliedAlpha (c.alphaFactor));
        EXPECT_TRUE (nearlyEqual (image.getPixelAt (110, 9), expectedArrow))
            << image.getPixelAt (110, 9).toDisplayString (true).toStdString();
        EXPECT_TRUE (nearlyEqual (image.getPixelAt (110, 16), expectedArrow));
        EXPECT_EQ (image.getPixelAt (110, 12), light);
    }

    box.setLookAndFeel (nullptr);
}

TEST_F (VantorelLookAndFeelTest, LabelDrawsNoOutlineAndOnlyTextOnTransparentBackground)
{
    juce::Label label;
    label.setSize (100, 24);
    label.setText ("Label", juce::dontSendNotification);
    label.setColour (juce::Label::textColourId, juce::Colours::black);
    label.setColour (juce::Label::outlineColourId, juce::Colours::red);

    const auto draw = [&]
    {
        auto image = blankImage (100, 24);
        juce::Graphics g (image);
        lookAndFeel.drawLabel (g, label);
        return image;
    };

    label.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    auto image = draw();

    EXPECT_GT (maxAlpha (image), 200);

    for (int x = 0; x < 100; ++x)
    {
        EXPECT_EQ (image.getPixelAt (x, 0).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (x, 23).getAlpha(), 0);
    }

    label.setColour (juce::Label::backgroundColourId, juce::Colours::white);
    image = draw();

    EXPECT_EQ (image.getPixelAt (0, 12), juce::Colours::white);
    EXPECT_EQ (image.getPixelAt (50, 0), juce::Colours::white);
    EXPECT_LT (image.getPixelAt (0, 0).getAlpha(), 255);
}

TEST_F (VantorelLookAndFeelTest, LabelBeingEditedShowsOnlyItsBackground)
{
    juce::Component parent;
    parent.setSize (100, 24);
    juce::Label label;
    parent.addAndMakeVisible (label);
    label.setBounds (0, 0, 100, 24);
    label.setText ("Label", juce::dontSendNotification);
    label.setColour (juce::Label::textColourId, juce::Colours::black);
    label.setColour (juce::Label::backgroundColourId, juce::Colours::white);
    label.setEditable (true);
    label.showEditor();
    ASSERT_TRUE (label.isBeingEdited());

    auto image = blankImage (100, 24);
    juce::Graphics g (image);
    lookAndFeel.drawLabel (g, label);

    for (int y = 0; y < 24; ++y)
        for (int x = 3; x < 97; ++x)
            ASSERT_EQ (image.getPixelAt (x, y), juce::Colours::white) << x << "," << y;

    label.hideEditor (true);
}

TEST (VantorelLookAndFeel, KeepsTheBaseColoursApartFromTheRotaryFill)
{
    VantorelLookAndFeel lookAndFeel;
    juce::LookAndFeel_V3 base;

    EXPECT_EQ (lookAndFeel.findColour (juce::Slider::rotarySliderFillColourId), juce::Colour (0xffff0000));

    for (int id : { (int) juce::TextButton::textColourOnId, (int) juce::TextButton::textColourOffId,
                    (int) juce::ComboBox::textColourId, (int) juce::ComboBox::arrowColourId,
                    (int) juce::Label::textColourId })
        EXPECT_EQ (lookAndFeel.findColour (id), base.findColour (id)) << id;
}

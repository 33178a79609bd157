#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The flat, rounded look of the window's buttons, combo boxes and editable fields.
    Everything it does not override is drawn as LookAndFeel_V3 draws it.
    [message thread] for every member, as for any look and feel.
*/
class VantorelLookAndFeel : public juce::LookAndFeel_V3
{
public:
    VantorelLookAndFeel();
    ~VantorelLookAndFeel() override;

    /** Fills the whole button, corner size 3, in lightColour while hovered and not
        pressed, else in the colour it is given. No outline, no shading.
    */
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    /** Draws the text in buttonFont at height 20, at most two lines, half alpha when
        disabled; nothing when the button is too narrow for its indents.
    */
    void drawButtonText (juce::Graphics&, juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    /** Fills the box in lightColour and draws the two arrow triangles, at 0.3 alpha
        when disabled. No outline.
    */
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;

    /** Fills the rounded background and, unless the label is being edited, its text.
        No outline.
    */
    void drawLabel (juce::Graphics&, juce::Label&) override;

    /** Fill of a hovered button and of every combo box. */
    const juce::Colour lightColour { 0xffd1dbf4 };

private:
    juce::Font buttonFont;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VantorelLookAndFeel)
};

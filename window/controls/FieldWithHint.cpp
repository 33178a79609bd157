#include "window/controls/FieldWithHint.h"

#include "window/look/Palette.h"

void FieldWithHint::setHint (const juce::String& newHint)
{
    if (hint == newHint)
        return;

    hint = newHint;
    repaint();
}

void FieldWithHint::restrictInput (int maxLength, const juce::String& allowedCharacters)
{
    onEditorShow = [this, maxLength, allowedCharacters]
    {
        if (auto* textEditor = getCurrentTextEditor())
            textEditor->setInputRestrictions (maxLength, allowedCharacters);
    };
}

void FieldWithHint::paint (juce::Graphics& g)
{
    juce::Label::paint (g);

    if (getText().isEmpty() && ! isBeingEdited())
    {
        g.setColour (Palette::accent.withMultipliedAlpha (isEnabled() ? 1.0f : 0.5f));
        g.setFont (getFont());
        g.drawText (hint, getLocalBounds(), juce::Justification::centred, false);
    }
}

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    An editable field that shows what it wants, faintly, while it is empty: "host",
    or the value an empty field stands for.

    [message thread] only.
*/
class FieldWithHint  : public juce::Label
{
public:
    FieldWithHint() = default;

    /** The text shown while the field is empty and not being edited. */
    void setHint (const juce::String& newHint);
    const juce::String& getHint() const noexcept   { return hint; }

    /** Lets the editor take only these characters, at most maxLength of them. */
    void restrictInput (int maxLength, const juce::String& allowedCharacters);

    void paint (juce::Graphics&) override;

private:
    juce::String hint;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FieldWithHint)
};

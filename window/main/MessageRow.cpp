#include "window/main/MessageRow.h"

MessageRow::MessageRow (const PanelLook& look, const juce::String& switchText, Extras extrasToShow)
    : extras (extrasToShow)
{
    // Clicks between the controls reach the window, which takes the focus for its keys.
    setInterceptsMouseClicks (false, true);

    look.setUpButton (switchButton, switchText, true);
    switchButton.setClickingTogglesState (true);
    addAndMakeVisible (switchButton);

    for (auto* field : fields())
    {
        look.setUpField (*field);
        addAndMakeVisible (field);
    }

    if (extras == Extras::range)
    {
        look.setUpReadout (value);
        addAndMakeVisible (value);
    }
    else if (extras == Extras::order)
    {
        look.setUpBox (order);
        addAndMakeVisible (order);
    }
}

std::vector<juce::Label*> MessageRow::fields()
{
    switch (extras)
    {
        case Extras::key:    return { &address, &key };
        case Extras::range:  return { &address, &minimum, &maximum };
        case Extras::order:  break;
    }

    return { &address };
}

void MessageRow::resized()
{
    switchButton.setBounds (10, 0, 25, 25);
    address.setBounds (40, 0, 105, 25);
    key.setBounds (155, 0, 135, 25);
    minimum.setBounds (155, 0, 40, 25);
    maximum.setBounds (200, 0, 40, 25);
    value.setBounds (245, 0, 45, 25);
    order.setBounds (155, 0, 135, 25);
}

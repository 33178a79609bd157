#include "window/main/MessageRow.h"
#include "logic/config/DisplayText.h"
#include "logic/config/EngineSettings.h"
#include "window/controls/FieldControls.h"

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
        order.addItemList (EngineSettings::orderItemTexts(), 1);
        order.setSelectedId (1, juce::dontSendNotification);
        addAndMakeVisible (order);
    }
}

void MessageRow::attach (FieldControls& fieldControls, const FieldSpec& active, const FieldSpec& addressField,
                         const std::vector<const FieldSpec*>& extraFields)
{
    const auto changed = [this] { if (onChange) onChange(); };

    fieldControls.bind (active, switchButton);
    switchButton.onClick = changed;

    if (extras == Extras::order)
    {
        jassert (extraFields.size() == 1);
        fieldControls.bind (**extraFields.begin(), order);
        order.onChange = changed;
    }

    // The labels after the address take the extra fields in order.
    auto labels = fields();
    std::vector<const FieldSpec*> labelFields { &addressField };

    if (extras != Extras::order)
        labelFields.insert (labelFields.end(), extraFields.begin(), extraFields.end());

    jassert (labels.size() == labelFields.size());

    for (size_t i = 0; i < labels.size(); ++i)
    {
        auto* label = labels[i];
        const auto& field = *labelFields[i];
        fieldControls.bind (field, *label);
        label->setEditable (false, true, false);

        if (EngineSettings::isRangeField (field))
        {
            // Checked before anything is applied: a non-number never reaches the wire.
            label->onTextChange = [this, label, &field] { if (onRangeEdited) onRangeEdited (field, label->getText()); };
        }
        else
        {
            label->onTextChange = changed;
        }
    }
}

void MessageRow::showValue (float newValue)
{
    PanelLook::showIfChanged (value, shownValue, newValue, DisplayText::value);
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

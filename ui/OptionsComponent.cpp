#include "ui/OptionsComponent.h"

#include "engine/InputKey.h"
#include "ui/Palette.h"
#include "ui/WholeText.h"

namespace
{
    constexpr int margin = 10;
    constexpr int sectionHeight = 50;
    constexpr int captionHeight = 20;
    constexpr int gap = 10;

    /** What a valid key does, position by position, e.g. "w, x, -z, y". */
    juce::String readingOf (const InputKey& key)
    {
        juce::StringArray parts;

        for (size_t k = 0; k < 4; ++k)
            parts.add ((key.sign[k] < 0 ? "-" : "") + juce::String::charToString ("wxyz"[key.component[k]]));

        return parts.joinIntoString (", ");
    }
}

OptionsComponent::OptionsComponent (SMLookAndFeel& lookAndFeelToUse, const juce::Font& textFontToUse,
                                    const juce::Font& labelFontToUse)
    : smLookAndFeel (lookAndFeelToUse), textFont (textFontToUse), labelFont (labelFontToUse),
      receivers (lookAndFeelToUse, textFontToUse, labelFontToUse)
{
    inputKeyChoice.setEditableText (false);
    inputKeyChoice.setJustificationType (juce::Justification::centred);
    inputKeyChoice.setTextWhenNothingSelected ("own key, typed below");

    for (size_t i = 0; i < InputKeys::named.size(); ++i)
        inputKeyChoice.addItem (InputKeys::named[i].name, (int) i + 1);

    inputKeyChoice.setLookAndFeel (&smLookAndFeel);
    inputKeyChoice.onChange = [this] { choiceChanged(); };

    // One click or Tab opens the editor: the window is meant to be usable from the keyboard.
    fieldControls.bind (ConfigFields::inputKey, inputKey);
    inputKey.setEditable (true, true, false);
    inputKey.setLookAndFeel (&smLookAndFeel);
    inputKey.setColour (juce::Label::textColourId, Palette::dark);
    inputKey.setColour (juce::Label::backgroundColourId, Palette::light);
    inputKey.setFont (labelFont.withPointHeight (13.0f));
    inputKey.setJustificationType (juce::Justification::centred);
    inputKey.onTextChange = [this]
    {
        showInputKeyState();
        userChanged();
    };

    inputKeyStatus.setFont (labelFont.withPointHeight (13.0f));
    inputKeyStatus.setColour (juce::Label::textColourId, Palette::light);
    inputKeyStatus.setJustificationType (juce::Justification::topLeft);
    inputKeyStatus.setBorderSize ({});
    inputKeyStatus.setMinimumHorizontalScale (1.0f);   // wrap onto the second line, never squeeze

    fieldControls.bind (ConfigFields::resetYawOnly, resetYawOnly);
    resetYawOnly.setButtonText ("Yaw only");
    resetYawOnly.setClickingTogglesState (true);
    resetYawOnly.setColour (juce::TextButton::buttonColourId, Palette::accent);
    resetYawOnly.setColour (juce::TextButton::buttonOnColourId, Palette::on);
    resetYawOnly.setLookAndFeel (&smLookAndFeel);
    resetYawOnly.onClick = [this] { userChanged(); };

    fieldControls.bind (ConfigFields::receivers, receivers);
    receivers.onChange = [this] { userChanged(); };

    addSection ("Tracker Input");
    addRow ("Tracker sends", inputKeyChoice, 25);
    addRow ("Input key, in the order the tracker sends", inputKey, 25);
    addRow ({}, inputKeyStatus, 34);
    addRow ("Recentre (Reset, R key, /bridge/reset)", resetYawOnly, 30);
    addSection ("Extra Receivers");
    addRow ({}, receivers, ReceiverRows::getContentHeight());

    for (auto& row : rows)
        if (row.control != nullptr)
            addAndMakeVisible (row.control);

    showInputKeyState();
    setSize (width, getContentHeight());
}

void OptionsComponent::addSection (const juce::String& title)
{
    rows.push_back ({ title, nullptr, 0 });
}

void OptionsComponent::addRow (const juce::String& caption, juce::Component& control, int controlHeight)
{
    rows.push_back ({ caption, &control, controlHeight });
}

template <typename Fn>
void OptionsComponent::forEachRowPlace (Fn&& fn) const
{
    const auto rowWidth = width - 2 * margin;
    auto y = margin;

    for (const auto& row : rows)
    {
        if (row.control == nullptr)
        {
            fn (row, juce::Rectangle<int> (margin, y, rowWidth, sectionHeight), juce::Rectangle<int>());
            y += sectionHeight + gap;
            continue;
        }

        const auto captionArea = juce::Rectangle<int> (margin, y, rowWidth, row.caption.isEmpty() ? 0 : captionHeight);
        const auto controlArea = juce::Rectangle<int> (margin, captionArea.getBottom(), rowWidth, row.controlHeight);
        fn (row, captionArea, controlArea);
        y = controlArea.getBottom() + gap;
    }
}

int OptionsComponent::getContentHeight() const
{
    auto bottom = 0;
    forEachRowPlace ([&bottom] (const Row&, juce::Rectangle<int> first, juce::Rectangle<int> second)
    {
        bottom = juce::jmax (bottom, first.getBottom(), second.getBottom());
    });
    return bottom + margin;
}

void OptionsComponent::paint (juce::Graphics& g)
{
    g.fillAll (Palette::dark);

    forEachRowPlace ([&] (const Row& row, juce::Rectangle<int> captionArea, juce::Rectangle<int>)
    {
        if (row.control == nullptr)
        {
            // A section bar as the main window draws them.
            g.setColour (Palette::light);
            g.fillRoundedRectangle (captionArea.toFloat(), 3.0f);
            g.setColour (Palette::dark);
            g.setFont (textFont.withPointHeight (15.0f));
            WholeText::draw (g, row.caption, captionArea.withTrimmedLeft (10), juce::Justification::left);
        }
        else if (row.caption.isNotEmpty())
        {
            g.setColour (Palette::light);
            g.setFont (textFont.withPointHeight (14.0f));
            WholeText::draw (g, row.caption, captionArea, juce::Justification::centredLeft);
        }
    });
}

void OptionsComponent::resized()
{
    forEachRowPlace ([] (const Row& row, juce::Rectangle<int>, juce::Rectangle<int> controlArea)
    {
        if (row.control != nullptr)
            row.control->setBounds (controlArea);
    });
}

void OptionsComponent::read (ConfigValues& values) const
{
    fieldControls.read (values);
}

void OptionsComponent::write (const ConfigValues& values)
{
    fieldControls.write (values);
    showInputKeyState();
}

void OptionsComponent::setPresets (const std::vector<PresetsFile::Entry>& presets)
{
    receivers.setPresets (presets);
}

void OptionsComponent::showReceiverStates (const std::vector<StatusText::Short>& states)
{
    receivers.showStates (states);
}

void OptionsComponent::focusFirstControl()
{
    inputKeyChoice.grabKeyboardFocus();
}

void OptionsComponent::userChanged()
{
    if (onChange != nullptr)
        onChange();
}

void OptionsComponent::choiceChanged()
{
    const auto index = inputKeyChoice.getSelectedId() - 1;

    if (index < 0 || index >= (int) InputKeys::named.size())
        return;

    inputKey.setText (InputKeys::named[(size_t) index].key, juce::dontSendNotification);
    showInputKeyState();
    userChanged();
}

void OptionsComponent::showInputKeyState()
{
    const auto parsed = InputKey::parse (inputKey.getText());

    // A named key is shown by its name however it is spelled; any other by "own key".
    auto choice = 0;

    for (size_t i = 0; i < InputKeys::named.size() && parsed.key.has_value(); ++i)
        if (InputKey::parse (InputKeys::named[i].key).key == parsed.key)
            choice = (int) i + 1;

    inputKeyChoice.setSelectedId (choice, juce::dontSendNotification);

    // As with the output key, a key that does not parse leaves the last valid one in
    // force; here the window says so in place of a message box.
    inputKeyStatus.setText (parsed.key.has_value()
                                ? "Numbers read in turn as " + readingOf (*parsed.key)
                                      + "; three numbers are yaw, pitch, roll."
                                : "Not applied, the last valid key stays: " + parsed.problem + ".",
                            juce::dontSendNotification);
}

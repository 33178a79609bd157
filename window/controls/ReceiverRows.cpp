#include "window/controls/ReceiverRows.h"

#include "window/look/Palette.h"

namespace
{
    constexpr int lineHeight = 25;
    constexpr int lineGap = 4;
    constexpr int rowGap = 10;
    constexpr int rowHeight = 2 * lineHeight + lineGap;
    constexpr int noteHeight = 50;

    constexpr int switchWidth = 100;
    constexpr int presetWidth = 130;
    constexpr int portWidth = 46;
    constexpr int gap = 4;

    constexpr const char* rateHint = "max/s";
}

ReceiverRows::ReceiverRows (VantorelLookAndFeel& lookAndFeelToUse, const juce::Font& textFontToUse,
                            const juce::Font& labelFontToUse)
    : vantorelLookAndFeel (lookAndFeelToUse), textFont (textFontToUse), labelFont (labelFontToUse)
{
    for (size_t i = 0; i < controls.size(); ++i)
    {
        auto& row = controls[i];

        row.enabled.setButtonText (rowTitle ((int) i));
        row.enabled.setClickingTogglesState (true);
        row.enabled.setColour (juce::TextButton::buttonColourId, Palette::accent);
        row.enabled.setColour (juce::TextButton::buttonOnColourId, Palette::on);
        row.enabled.setLookAndFeel (&vantorelLookAndFeel);
        row.enabled.onClick = [this, i] { rowEdited (i); };

        row.preset.setEditableText (false);
        row.preset.setJustificationType (juce::Justification::centred);
        row.preset.setLookAndFeel (&vantorelLookAndFeel);
        row.preset.onChange = [this, i] { rowEdited (i); };

        row.host.setHint ("host");
        row.port.setHint ("port");
        // Sends a second at most; empty sends every sample.
        row.rate.setHint (rateHint);

        // One click or Tab opens the editor, as everywhere in this window.
        for (auto* field : { &row.host, &row.port, &row.rate })
        {
            field->setEditable (true, true, false);
            field->setLookAndFeel (&vantorelLookAndFeel);
            field->setColour (juce::Label::textColourId, Palette::dark);
            field->setColour (juce::Label::backgroundColourId, Palette::light);
            field->setFont (labelFont.withPointHeight (13.0f));
            field->setJustificationType (juce::Justification::centred);
            field->onTextChange = [this, i] { rowEdited (i); };
        }

        // A port is a number, a rate too: the editor takes nothing else.
        row.port.restrictInput (5, "0123456789");
        row.rate.restrictInput (6, "0123456789.");

        row.state.setFont (labelFont.withPointHeight (13.0f));
        row.state.setJustificationType (juce::Justification::centredRight);
        row.state.setBorderSize ({});
        // Beside the rate field a long reason ("bad row: ...") is squeezed rather than cut.
        row.state.setMinimumHorizontalScale (0.6f);

        for (auto* control : std::initializer_list<juce::Component*> { &row.enabled, &row.preset, &row.host,
                                                                        &row.port, &row.rate, &row.state })
            addAndMakeVisible (control);
    }

    note.setFont (labelFont.withPointHeight (13.0f));
    note.setColour (juce::Label::textColourId, Palette::light);
    note.setJustificationType (juce::Justification::topLeft);
    note.setBorderSize ({});
    note.setMinimumHorizontalScale (1.0f);   // wrap onto the second line, never squeeze
    addAndMakeVisible (note);

    setPresets ({});
    showNote();
    setSize (280, getContentHeight());
}

int ReceiverRows::getContentHeight()
{
    return Receivers::maxRows * (rowHeight + rowGap) + noteHeight;
}

void ReceiverRows::resized()
{
    const auto width = getWidth();
    const auto hostWidth = width - presetWidth - portWidth - 2 * gap;

    for (size_t i = 0; i < controls.size(); ++i)
    {
        auto& row = controls[i];
        const auto y = (int) i * (rowHeight + rowGap);

        // The rate sits over the port, so the second line keeps its room for the host.
        row.enabled.setBounds (0, y, switchWidth, lineHeight);
        row.state.setBounds (switchWidth + 2 * gap, y, width - switchWidth - portWidth - 3 * gap, lineHeight);
        row.rate.setBounds (width - portWidth, y, portWidth, lineHeight);

        const auto second = y + lineHeight + lineGap;
        row.preset.setBounds (0, second, presetWidth, lineHeight);
        row.host.setBounds (presetWidth + gap, second, hostWidth, lineHeight);
        row.port.setBounds (width - portWidth, second, portWidth, lineHeight);
    }

    note.setBounds (0, Receivers::maxRows * (rowHeight + rowGap), width, noteHeight);
}

void ReceiverRows::setPresets (const std::vector<PresetsFile::Entry>& presets)
{
    presetEntries = presets;

    for (size_t i = 0; i < controls.size(); ++i)
    {
        auto& box = controls[i].preset;
        box.clear (juce::dontSendNotification);
        box.addItem (asMainWindowText, itemIdFor (Receivers::asMainWindow));

        for (const auto& entry : presetEntries)
            box.addItem (entry.name, itemIdFor (entry.id));

        showRow (i);
    }
}

void ReceiverRows::setText (const juce::String& newText)
{
    // Shown again only when it changed: a row being edited keeps its editor.
    if (newText == text)
        return;

    text = newText;
    list = Receivers::read (text);

    for (size_t i = 0; i < controls.size(); ++i)
        showRow (i);

    showNote();
}

void ReceiverRows::showNote()
{
    note.setText (list.leftOut.isEmpty()
                      ? juce::String ("Every sample goes to each receiver that is on, "
                                      "with the messages of its preset.")
                      : Receivers::describeLeftOut (list),
                  juce::dontSendNotification);
}

void ReceiverRows::showRow (size_t index)
{
    const auto row = index < list.rows.size() ? list.rows[index] : Receivers::Row();
    auto& c = controls[index];

    c.enabled.setToggleState (row.enabled, juce::dontSendNotification);
    c.host.setText (row.host, juce::dontSendNotification);
    c.port.setText (row.port, juce::dontSendNotification);
    c.rate.setText (row.rate, juce::dontSendNotification);

    // A preset presets.xml no longer has keeps its number until another is chosen.
    if (c.preset.indexOfItemId (itemIdFor (row.preset)) >= 0)
    {
        c.preset.setSelectedId (itemIdFor (row.preset), juce::dontSendNotification);
    }
    else
    {
        c.preset.setSelectedId (0, juce::dontSendNotification);
        c.preset.setTextWhenNothingSelected ("preset " + juce::String (row.preset) + " (missing)");
    }
}

void ReceiverRows::rowEdited (size_t index)
{
    auto rows = list.rows;
    rows.resize (juce::jmax (rows.size(), index + 1));

    auto& row = rows[index];
    const auto& c = controls[index];
    row.enabled = c.enabled.getToggleState();
    row.host = c.host.getText();
    row.port = c.port.getText();
    row.rate = c.rate.getText();
    row.problem.clear();   // what the row shows now is what the user wants

    if (const auto id = c.preset.getSelectedId(); id > 0)
        row.preset = id - 1;

    // The value is written from the rows alone from now on: what was left out of it stays out.
    text = Receivers::write (rows);
    list = Receivers::read (text);
    showNote();

    listeners.call ([this] (Listener& l) { l.receiverRowsEdited (*this); });

    if (onChange != nullptr)
        onChange();
}

void ReceiverRows::showStates (const std::vector<StatusText::Short>& states)
{
    for (size_t i = 0; i < controls.size(); ++i)
    {
        auto& label = controls[i].state;
        const auto state = i < states.size() ? states[i] : StatusText::Short();

        if (label.getText() != state.text)
            label.setText (state.text, juce::dontSendNotification);

        label.setColour (juce::Label::textColourId,
                         state.tone == StatusText::Tone::attention ? Palette::light : Palette::accent);
    }
}

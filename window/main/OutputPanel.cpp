#include "window/main/OutputPanel.h"
#include "window/controls/FieldControls.h"
#include "logic/config/EngineSettings.h"

#include <algorithm>

namespace
{
const juce::String title ("Output Configuration");
}

OutputPanel::OutputPanel (const PanelLook& lookToUse)
    : quaternionRow (lookToUse, "Q", MessageRow::Extras::key),
      rollRow (lookToUse, "R", MessageRow::Extras::range),
      pitchRow (lookToUse, "P", MessageRow::Extras::range),
      yawRow (lookToUse, "Y", MessageRow::Extras::range),
      combinedRow (lookToUse, "3", MessageRow::Extras::order),
      look (lookToUse)
{
    // Clicks between the controls reach the window, which takes the focus for its keys.
    setInterceptsMouseClicks (false, true);

    for (auto* row : rows())
    {
        row->onChange = [this] { if (onChange) onChange(); };
        row->onRangeEdited = [this] (const FieldSpec& field, const juce::String& typed)
        {
            if (onRangeEdited)
                onRangeEdited (field, typed);
        };
        addAndMakeVisible (row);
    }

    for (auto* field : { &host, &port })
    {
        look.setUpField (*field);
        addAndMakeVisible (field);
    }

    look.setUpBox (presets);
    presets.onChange = [this] { if (onPresetChosen) onPresetChosen (presets.getSelectedId()); };
    addAndMakeVisible (presets);
}

void OutputPanel::attach (FieldControls& fieldControls)
{
    using namespace ConfigFields;

    // Each message's row: its switch, its address and an angle's range, from the
    // message table; then what only one row has.
    for (size_t k = 0; k < MessageKinds::count; ++k)
    {
        const auto& fields = EngineSettings::messageFields (k);
        auto* row = rows()[k];
        std::vector<const FieldSpec*> extras;

        if (fields.minimum != nullptr)
            extras = { fields.minimum, fields.maximum };
        else if (row == &quaternionRow)
            extras = { &quatsKey };
        else if (row == &combinedRow)
            extras = { &combinedOrder };

        row->attach (fieldControls, *fields.switchField, *fields.address, extras);
    }

    fieldControls.bind (ipAddress, host);
    fieldControls.bind (portNumber, port);

    for (auto* field : { &host, &port })
    {
        field->setEditable (false, true, false);
        field->onTextChange = [this] { if (onChange) onChange(); };
    }
}

void OutputPanel::showPresets (const std::vector<PresetsFile::Entry>& entries, const juce::String& placeholder)
{
    const auto selected = presets.getSelectedId();
    presets.clear (juce::dontSendNotification);

    for (const auto& entry : entries)
        presets.addItem (entry.name, entry.id);

    presets.setTextWhenNothingSelected (placeholder);

    const auto stillListed = std::any_of (entries.begin(), entries.end(),
                                          [selected] (const PresetsFile::Entry& e) { return e.id == selected; });

    if (selected > 0 && stillListed)
        presets.setSelectedId (selected, juce::dontSendNotification);
}

void OutputPanel::showValues (float roll, float pitch, float yaw)
{
    rollRow.showValue (roll);
    pitchRow.showValue (pitch);
    yawRow.showValue (yaw);
}

void OutputPanel::resized()
{
    int y = 60;

    for (auto* row : rows())
    {
        row->setBounds (0, y, getWidth(), 25);
        y += 30;
    }

    host.setBounds (10, 210, 135, 25);
    port.setBounds (155, 210, 135, 25);
    presets.setBounds (10, 240, 280, 25);
}

void OutputPanel::paint (juce::Graphics& g)
{
    look.drawTitleBar (g, title);
    look.drawStatus (g, shownStatus, title);
}

void OutputPanel::showStatus (const StatusText::Short& status)
{
    if (status == shownStatus)
        return;

    shownStatus = status;
    repaint (titleBar);
}

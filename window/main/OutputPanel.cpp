#include "window/main/OutputPanel.h"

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
        addAndMakeVisible (row);

    for (auto* field : { &host, &port })
    {
        look.setUpField (*field);
        addAndMakeVisible (field);
    }

    look.setUpBox (presets);
    addAndMakeVisible (presets);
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

#include "window/main/OrientationPanel.h"
#include "logic/config/DisplayText.h"
#include "window/look/WholeText.h"

OrientationPanel::OrientationPanel (const PanelLook& lookToUse)
    : look (lookToUse)
{
    // Clicks between the controls reach the window, which takes the focus for its keys.
    setInterceptsMouseClicks (false, true);

    look.setUpButton (resetButton, "Reset", false);
    resetButton.onClick = [this] { if (onReset) onReset(); };
    addAndMakeVisible (resetButton);

    for (auto* readout : { &rollLabel, &pitchLabel, &yawLabel })
    {
        look.setUpReadout (*readout);
        addAndMakeVisible (readout);
    }

    addAndMakeVisible (headView);
}

void OrientationPanel::showOrientation (float roll, float pitch, float yaw)
{
    PanelLook::showIfChanged (rollLabel, shownAngles[0], roll, DisplayText::angle);
    PanelLook::showIfChanged (pitchLabel, shownAngles[1], pitch, DisplayText::angle);
    PanelLook::showIfChanged (yawLabel, shownAngles[2], yaw, DisplayText::angle);

    headView.setOrientation (roll, pitch, yaw);
}

void OrientationPanel::offerReset (bool offered)
{
    resetButton.setEnabled (offered);
}

bool OrientationPanel::isResetOffered() const
{
    return resetButton.isEnabled();
}

void OrientationPanel::resized()
{
    rollLabel.setBounds (70, 60, 65, 20);
    pitchLabel.setBounds (70, 80, 65, 20);
    yawLabel.setBounds (70, 100, 65, 20);
    resetButton.setBounds (155, 60, 135, 60);
    headView.setBounds (220, 0, 50, 50);
}

void OrientationPanel::paint (juce::Graphics& g)
{
    look.drawTitleBar (g, "IMU Orientation");

    g.setColour (Palette::light);
    g.setFont (look.textFont.withPointHeight (13.0f));
    WholeText::draw (g, "Roll (Y):", { 20, 60, 125, 20 }, juce::Justification::centredLeft);
    WholeText::draw (g, "Pitch (X):", { 20, 80, 125, 20 }, juce::Justification::centredLeft);
    WholeText::draw (g, "Yaw (Z):", { 20, 100, 125, 20 }, juce::Justification::centredLeft);
}

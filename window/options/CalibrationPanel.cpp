#include "window/options/CalibrationPanel.h"

#include "window/look/Palette.h"

CalibrationPanel::CalibrationPanel (VantorelLookAndFeel& lookAndFeelToUse, const juce::Font& textFont, const juce::Font& labelFont)
{
    for (auto* text : { &prompt, &detail })
    {
        text->setJustificationType (juce::Justification::topLeft);
        text->setBorderSize ({});
        text->setMinimumHorizontalScale (1.0f);   // wrap onto the second line, never squeeze
        addAndMakeVisible (text);
    }

    prompt.setFont (textFont.withPointHeight (14.0f));
    prompt.setColour (juce::Label::textColourId, Palette::light);
    detail.setFont (labelFont.withPointHeight (13.0f));
    detail.setColour (juce::Label::textColourId, Palette::accent);

    keep.setButtonText ("Keep");
    keep.onClick = [this] { keepShown(); };
    tryAgain.setButtonText ("Try again");
    tryAgain.onClick = [this] { if (onTryAgain != nullptr) onTryAgain(); };
    cancel.setButtonText ("Cancel");
    cancel.onClick = [this] { if (onCancel != nullptr) onCancel(); };

    for (auto* button : { &keep, &tryAgain, &cancel })
    {
        button->setColour (juce::TextButton::buttonColourId, Palette::accent);
        button->setLookAndFeel (&lookAndFeelToUse);
        addChildComponent (button);
    }

    show ({});
}

void CalibrationPanel::resized()
{
    auto area = getLocalBounds();
    prompt.setBounds (area.removeFromTop (40));
    area.removeFromTop (10);
    detail.setBounds (area.removeFromTop (34));
    area.removeFromTop (10);

    // Try again takes Keep's place: the two are never offered together.
    const auto buttons = area.removeFromTop (30);
    const auto half = (buttons.getWidth() - 10) / 2;
    keep.setBounds (buttons.withWidth (half));
    tryAgain.setBounds (keep.getBounds());
    cancel.setBounds (buttons.withTrimmedLeft (half + 10));
}

bool CalibrationPanel::show (const TrackingEngine::CalibrationState& state)
{
    shownState = state;
    const auto panel = CalibrationText::forState (state);

    if (panel == shown)
        return false;

    using Actions = CalibrationText::Actions;
    shown = panel;
    prompt.setText (panel.prompt, juce::dontSendNotification);
    detail.setText (panel.detail, juce::dontSendNotification);
    keep.setVisible (panel.actions == Actions::keepOrCancel);
    tryAgain.setVisible (panel.actions == Actions::retryOrCancel);
    cancel.setVisible (panel.actions != Actions::none);
    return true;
}

bool CalibrationPanel::focusStep()
{
    for (auto* button : { &keep, &tryAgain, &cancel })
    {
        if (button->isVisible())
        {
            button->grabKeyboardFocus();
            return true;
        }
    }

    return false;
}

void CalibrationPanel::keepShown()
{
    // Keep shows only for a mounting found; checked again, since only that is ever stored.
    if (shownState.active && shownState.step == CalibrationSteps::Step::finished && shownState.result.ok
        && onKeep != nullptr)
        onKeep (shownState.result.rotation);
}

#include "window/options/OptionsWindow.h"

#include "window/look/Palette.h"

OptionsWindow::OptionsWindow (ConfigState& state, VantorelLookAndFeel& lookAndFeelToUse, const juce::Font& textFont,
                              const juce::Font& labelFont)
    : DocumentWindow (title, Palette::dark, DocumentWindow::closeButton),
      options (state, lookAndFeelToUse, textFont, labelFont)
{
    setUsingNativeTitleBar (true);
    setContentNonOwned (&options, true);
    setResizable (false, false);

    // When the window gains the focus it passes it on to its first control, so the
    // keyboard works at once.
    setWantsKeyboardFocus (false);
}

OptionsWindow::~OptionsWindow()
{
    // The content is a member: the window lets go of it before it goes.
    clearContentComponent();
}

void OptionsWindow::open()
{
    setVisible (true);
    toFront (true);
    options.focusFirstControl();
}

void OptionsWindow::openAtCalibration()
{
    setVisible (true);
    toFront (true);
    options.focusCalibration();
}

void OptionsWindow::closeButtonPressed()
{
    setVisible (false);
}

bool OptionsWindow::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
    {
        closeButtonPressed();
        return true;
    }

    return DocumentWindow::keyPressed (key);
}

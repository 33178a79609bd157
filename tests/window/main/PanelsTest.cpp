#include "MainComponentTestAccess.h"

#include <gtest/gtest.h>

#include <type_traits>

using Access = MainComponentTestAccess;

namespace
{
// Whether code outside a class (not its test access) can name one of its members:
// an inaccessible member fails the substitution, so the detector says false.
#define VANTOREL_DETECT_MEMBER(member) \
    template <typename T, typename = void> struct Reaches_##member : std::false_type {}; \
    template <typename T> struct Reaches_##member<T, std::void_t<decltype (std::declval<T&>().member)>> : std::true_type {};

VANTOREL_DETECT_MEMBER (serialButton)
VANTOREL_DETECT_MEMBER (oscButton)
VANTOREL_DETECT_MEMBER (refreshButton)
VANTOREL_DETECT_MEMBER (connectButton)
VANTOREL_DETECT_MEMBER (portList)
VANTOREL_DETECT_MEMBER (resetButton)
VANTOREL_DETECT_MEMBER (rollLabel)
VANTOREL_DETECT_MEMBER (pitchLabel)
VANTOREL_DETECT_MEMBER (yawLabel)
VANTOREL_DETECT_MEMBER (headView)
VANTOREL_DETECT_MEMBER (quaternionRow)
VANTOREL_DETECT_MEMBER (rollRow)
VANTOREL_DETECT_MEMBER (pitchRow)
VANTOREL_DETECT_MEMBER (yawRow)
VANTOREL_DETECT_MEMBER (combinedRow)
VANTOREL_DETECT_MEMBER (host)
VANTOREL_DETECT_MEMBER (port)
VANTOREL_DETECT_MEMBER (presets)
VANTOREL_DETECT_MEMBER (switchButton)
VANTOREL_DETECT_MEMBER (address)
VANTOREL_DETECT_MEMBER (key)
VANTOREL_DETECT_MEMBER (minimum)
VANTOREL_DETECT_MEMBER (maximum)
VANTOREL_DETECT_MEMBER (value)
VANTOREL_DETECT_MEMBER (order)
VANTOREL_DETECT_MEMBER (inputPanel)
VANTOREL_DETECT_MEMBER (orientationPanel)
VANTOREL_DETECT_MEMBER (outputPanel)
VANTOREL_DETECT_MEMBER (footer)
VANTOREL_DETECT_MEMBER (keep)
VANTOREL_DETECT_MEMBER (tryAgain)
VANTOREL_DETECT_MEMBER (cancel)
VANTOREL_DETECT_MEMBER (prompt)
VANTOREL_DETECT_MEMBER (detail)
VANTOREL_DETECT_MEMBER (controls)
VANTOREL_DETECT_MEMBER (note)
VANTOREL_DETECT_MEMBER (inputKeyChoice)
VANTOREL_DETECT_MEMBER (inputKey)
VANTOREL_DETECT_MEMBER (inputKeyStatus)
VANTOREL_DETECT_MEMBER (receivers)
VANTOREL_DETECT_MEMBER (pageButtons)
VANTOREL_DETECT_MEMBER (mounting)
VANTOREL_DETECT_MEMBER (calibrate)
VANTOREL_DETECT_MEMBER (clearMounting)
VANTOREL_DETECT_MEMBER (calibrationPanel)
// What the panels do expose, to show the detector sees a public member.
VANTOREL_DETECT_MEMBER (onSourceChosen)
VANTOREL_DETECT_MEMBER (onReset)
VANTOREL_DETECT_MEMBER (onPresetChosen)
VANTOREL_DETECT_MEMBER (onRangeEdited)
VANTOREL_DETECT_MEMBER (onCancel)
VANTOREL_DETECT_MEMBER (onChange)

#undef VANTOREL_DETECT_MEMBER

struct Reach
{
    const char* member;
    bool reachable;
};

#define VANTOREL_REACH(Type, member) Reach { #Type "::" #member, Reaches_##member<Type>::value }

/** Paints what the input section shows below its switch, where the serial
    controls or the OSC hints go. */
juce::Image belowTheSwitch (InputPanel& panel)
{
    return panel.createComponentSnapshot ({ 0, 95, 300, 85 }, true, 1.0f);
}

bool samePixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}
} // namespace

// What MainComponent and the other owners of a panel see (the main window's panels,
// the Options window and its parts): callbacks and setters, never a button, field
// or box of the panel.
TEST (Panels, NoWidgetOfAPanelIsReachableFromOutsideIt)
{
    const Reach widgets[] = {
        VANTOREL_REACH (InputPanel, serialButton),      VANTOREL_REACH (InputPanel, oscButton),
        VANTOREL_REACH (InputPanel, refreshButton),     VANTOREL_REACH (InputPanel, connectButton),
        VANTOREL_REACH (InputPanel, portList),          VANTOREL_REACH (OrientationPanel, resetButton),
        VANTOREL_REACH (OrientationPanel, rollLabel),   VANTOREL_REACH (OrientationPanel, pitchLabel),
        VANTOREL_REACH (OrientationPanel, yawLabel),    VANTOREL_REACH (OrientationPanel, headView),
        VANTOREL_REACH (OutputPanel, quaternionRow),    VANTOREL_REACH (OutputPanel, rollRow),
        VANTOREL_REACH (OutputPanel, pitchRow),         VANTOREL_REACH (OutputPanel, yawRow),
        VANTOREL_REACH (OutputPanel, combinedRow),      VANTOREL_REACH (OutputPanel, host),
        VANTOREL_REACH (OutputPanel, port),             VANTOREL_REACH (OutputPanel, presets),
        VANTOREL_REACH (MessageRow, switchButton),      VANTOREL_REACH (MessageRow, address),
        VANTOREL_REACH (MessageRow, key),               VANTOREL_REACH (MessageRow, minimum),
        VANTOREL_REACH (MessageRow, maximum),           VANTOREL_REACH (MessageRow, value),
        VANTOREL_REACH (MessageRow, order),             VANTOREL_REACH (MainComponent, inputPanel),
        VANTOREL_REACH (MainComponent, orientationPanel), VANTOREL_REACH (MainComponent, outputPanel),
        VANTOREL_REACH (MainComponent, footer),
        VANTOREL_REACH (CalibrationPanel, keep),        VANTOREL_REACH (CalibrationPanel, tryAgain),
        VANTOREL_REACH (CalibrationPanel, cancel),      VANTOREL_REACH (CalibrationPanel, prompt),
        VANTOREL_REACH (CalibrationPanel, detail),      VANTOREL_REACH (ReceiverRows, controls),
        VANTOREL_REACH (ReceiverRows, note),            VANTOREL_REACH (OptionsComponent, inputKeyChoice),
        VANTOREL_REACH (OptionsComponent, inputKey),    VANTOREL_REACH (OptionsComponent, inputKeyStatus),
        VANTOREL_REACH (OptionsComponent, receivers),   VANTOREL_REACH (OptionsComponent, pageButtons),
        VANTOREL_REACH (OptionsComponent, mounting),    VANTOREL_REACH (OptionsComponent, calibrate),
        VANTOREL_REACH (OptionsComponent, clearMounting), VANTOREL_REACH (OptionsComponent, calibrationPanel),
    };

    for (const auto& widget : widgets)
        EXPECT_FALSE (widget.reachable) << widget.member << " is reachable from outside";

    const Reach interface[] = {
        VANTOREL_REACH (InputPanel, onSourceChosen),    VANTOREL_REACH (OrientationPanel, onReset),
        VANTOREL_REACH (OutputPanel, onPresetChosen),   VANTOREL_REACH (MessageRow, onRangeEdited),
        VANTOREL_REACH (CalibrationPanel, onCancel),    VANTOREL_REACH (ReceiverRows, onChange),
    };

    for (const auto& part : interface)
        EXPECT_TRUE (part.reachable) << part.member << " is not seen: the detector is blind";
}

// The hints below the switch follow the source the panel was told, whatever its
// buttons happen to show: the source is a value, never read back from a button.
TEST (Panels, TheInputSectionShowsTheSourceItIsToldNotItsButtons)
{
    VantorelLookAndFeel lookAndFeel;
    const juce::Font textFont, labelFont;
    const PanelLook look { lookAndFeel, textFont, labelFont };

    using Source = EngineSettings::InputSource;

    const auto shown = [&] (Source source, bool buttonsSayOtherwise)
    {
        InputPanel panel (look);
        panel.setBounds (0, 0, 300, 180);
        panel.showSource (source);

        if (buttonsSayOtherwise)
        {
            const auto osc = Access::oscButton (panel).getToggleState();
            Access::oscButton (panel).setToggleState (! osc, juce::dontSendNotification);
            Access::serialButton (panel).setToggleState (osc, juce::dontSendNotification);
        }

        return belowTheSwitch (panel);
    };

    const auto osc = shown (Source::osc, false);
    const auto serial = shown (Source::serial, false);

    ASSERT_FALSE (samePixels (osc, serial)) << "the hints and the serial controls look alike";
    EXPECT_TRUE (samePixels (shown (Source::osc, true), osc)) << "OSC told, the Serial button lit";
    EXPECT_TRUE (samePixels (shown (Source::serial, true), serial)) << "serial told, the OSC button lit";
    EXPECT_TRUE (samePixels (shown (Source::none, true), serial)) << "none told (shown as serial), the OSC button lit";
}

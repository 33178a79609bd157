#include "OptionsWindowFixture.h"
#include "support/UiTestSupport.h"
#include "logic/config/SettingsStore.h"
#include "support/OscSink.h"

#include <EmbeddedResources.h>

using Access = MainComponentTestAccess;
using namespace UiTest;


// The Options page's controls on their own: each field's one control, what they
// show and report, and their colours.

namespace
{
juce::Font segoe()
{
    return juce::Font (juce::Typeface::createSystemTypefaceFor (EmbeddedResources::segoeui_ttf,
                                                                (size_t) EmbeddedResources::segoeui_ttfSize));
}
} // namespace

TEST (OptionsComponent, EveryOptionsWindowFieldHasOneControlOfItsKind)
{
    VantorelLookAndFeel lookAndFeel;
    OptionsComponent options (lookAndFeel, segoe(), segoe());

    for (auto* field : ConfigFields::all)
    {
        SCOPED_TRACE (field->key);
        std::vector<juce::Component*> named;

        for (auto* child : options.getChildren())
            if (child->getName() == field->key)
                named.push_back (child);

        if (field->place != FieldPlace::optionsWindow)
        {
            EXPECT_TRUE (named.empty());
            EXPECT_EQ (options.find (*field), nullptr);
            continue;
        }

        ASSERT_EQ (named.size(), 1u);
        EXPECT_EQ (options.find (*field), named.front());

        switch (field->kind)
        {
            case FieldKind::flag:    EXPECT_NE (dynamic_cast<juce::Button*> (named.front()), nullptr); break;
            case FieldKind::itemId:  EXPECT_NE (dynamic_cast<juce::ComboBox*> (named.front()), nullptr); break;
            case FieldKind::receiverList:  EXPECT_NE (dynamic_cast<ReceiverRows*> (named.front()), nullptr); break;
            default:                 EXPECT_NE (dynamic_cast<juce::Label*> (named.front()), nullptr); break;
        }
    }
}

TEST (OptionsComponent, TheChoiceFollowsTheKeyAndOnlyUserEditsReport)
{
    VantorelLookAndFeel lookAndFeel;
    OptionsComponent options (lookAndFeel, segoe(), segoe());
    int changes = 0;
    options.onChange = [&changes] { ++changes; };

    struct Case
    {
        const char* key;
        int choice;
        const char* status;
    };

    const Case cases[] = {
        { "qX,qY,qZ,qW", 2, "Numbers read in turn as x, y, z, w; three numbers are yaw, pitch, roll." },
        { "qW, qX, -qZ, qY", 3, "Numbers read in turn as w, x, -z, y; three numbers are yaw, pitch, roll." },
        { "-qW, qX, qY, qZ", 0, "Numbers read in turn as -w, x, y, z; three numbers are yaw, pitch, roll." },
        { "qW, qX, qY, qW", 0, "Not applied, the last valid key stays: qW is named twice: each of qW, qX, qY, qZ once." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key);
        ConfigValues values;
        values.inputKey = c.key;
        options.write (values);

        EXPECT_EQ (Options::inputKey (options).getText(), c.key);
        EXPECT_EQ (Options::inputKeyChoice (options).getSelectedId(), c.choice);
        EXPECT_EQ (Options::inputKeyStatus (options).getText(), c.status);

        ConfigValues read;
        options.read (read);
        EXPECT_EQ (read.inputKey, c.key);
    }

    EXPECT_EQ (changes, 0);
    EXPECT_EQ (Options::inputKeyChoice (options).getTextWhenNothingSelected(), "own key, typed below");

    Options::inputKeyChoice (options).setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (changes, 1);
    EXPECT_EQ (Options::inputKey (options).getText(), InputKeys::opentrackOsc);

    Options::inputKey (options).setText ("qZ, qY, qX, qW", juce::sendNotificationSync);
    EXPECT_EQ (changes, 2);
    EXPECT_EQ (Options::inputKeyChoice (options).getSelectedId(), 0);
}

TEST (OptionsComponent, DrawsInTheMainWindowsColours)
{
    VantorelLookAndFeel lookAndFeel;
    OptionsComponent options (lookAndFeel, segoe(), segoe());
    const auto image = options.createComponentSnapshot (options.getLocalBounds());

    EXPECT_EQ (options.getWidth(), 300);
    EXPECT_EQ (image.getPixelAt (5, 5), darkColour);
    EXPECT_EQ (image.getPixelAt (250, 55), lightColour) << "the section bar";

    const auto keyField = Options::inputKey (options).getBounds();
    EXPECT_EQ (image.getPixelAt (keyField.getX() + 5, keyField.getCentreY()), lightColour);
    EXPECT_EQ (image.getPixelAt (5, options.getHeight() - 5), darkColour);
}

TEST (OptionsComponent, ReceiverRowsShowTheValueAndOnlyTheUsersEditsRewriteIt)
{
    VantorelLookAndFeel lookAndFeel;
    OptionsComponent options (lookAndFeel, segoe(), segoe());
    auto& rows = Options::receivers (options);
    int changes = 0;
    options.onChange = [&changes] { ++changes; };
    options.setPresets ({ { 1, "IEM SceneRotator" }, { 2, "SPARTA rotator" } });

    // As a person might have written it: an unknown attribute, a preset that is gone
    // from presets.xml, and one row more than there is room for.
    const juce::String stored = R"(<RECEIVERS><RECEIVER enabled="1" preset="2" host="127.0.0.1" port="9001" note="DAW"/>)"
                                R"(<RECEIVER enabled="1" preset="7" host="studio.local" port="9002"/>)"
                                R"(<RECEIVER/><RECEIVER/><RECEIVER port="9005"/></RECEIVERS>)";
    ConfigValues values;
    values.receivers = stored;
    options.write (values);

    EXPECT_TRUE (Rows::enabled (rows, 0).getToggleState());
    EXPECT_EQ (Rows::preset (rows, 0).getText(), "SPARTA rotator");
    EXPECT_EQ (Rows::host (rows, 0).getText(), "127.0.0.1");
    EXPECT_EQ (Rows::port (rows, 0).getText(), "9001");
    EXPECT_EQ (Rows::preset (rows, 1).getSelectedId(), 0);
    EXPECT_EQ (Rows::preset (rows, 1).getTextWhenNothingSelected(), "preset 7 (missing)");
    EXPECT_FALSE (Rows::enabled (rows, 2).getToggleState());
    EXPECT_EQ (Rows::preset (rows, 2).getText(), ReceiverRows::asMainWindowText);
    EXPECT_EQ (Rows::note (rows).getText(), "Left out of the settings: receiver 5: only 4 are kept.");

    // Shown, not rewritten: the value reads back as it was, and nothing reported.
    ConfigValues read;
    options.read (read);
    EXPECT_EQ (read.receivers, stored);
    EXPECT_EQ (changes, 0);

    // The user's edits write the rows as they stand; the missing preset keeps its number.
    Rows::enabled (rows, 2).setToggleState (true, juce::sendNotificationSync);
    Rows::host (rows, 2).setText ("10.0.0.3", juce::sendNotificationSync);
    Rows::preset (rows, 0).setSelectedItemIndex (1, juce::sendNotificationSync);
    EXPECT_EQ (changes, 3);

    options.read (read);
    const auto list = Receivers::read (read.receivers);
    ASSERT_EQ (list.rows.size(), 3u);
    EXPECT_TRUE (list.leftOut.isEmpty());
    EXPECT_EQ (list.rows[0].preset, 1);
    EXPECT_EQ (list.rows[0].port, "9001");
    EXPECT_EQ (list.rows[1].preset, 7);
    EXPECT_TRUE (list.rows[2].enabled);
    EXPECT_EQ (list.rows[2].preset, Receivers::asMainWindow);
    EXPECT_EQ (list.rows[2].host, "10.0.0.3");
    EXPECT_FALSE (Rows::note (rows).getText().contains ("Left out"));

    // A port is typed as digits only.
    auto& port = Rows::port (rows, 3);
    port.showEditor();
    ASSERT_NE (port.getCurrentTextEditor(), nullptr);
    port.getCurrentTextEditor()->insertTextAtCaret ("9a0b01x");
    port.hideEditor (false);
    EXPECT_EQ (port.getText(), "9001");
    options.read (read);
    EXPECT_EQ (Receivers::read (read.receivers).rows.at (3).port, "9001");

    // The states are shown as they are given.
    options.showReceiverStates ({ { "sending", StatusText::Tone::fine }, { "preset 7 missing", StatusText::Tone::attention } });
    EXPECT_EQ (Rows::state (rows, 0).getText(), "sending");
    EXPECT_EQ (Rows::state (rows, 1).getText(), "preset 7 missing");
    EXPECT_NE (Rows::state (rows, 0).findColour (juce::Label::textColourId),
               Rows::state (rows, 1).findColour (juce::Label::textColourId));
    EXPECT_EQ (Rows::state (rows, 2).getText(), "");

    // A bad row reads as off; the program's own showing leaves the value alone.
    values.receivers = R"(<RECEIVERS><RECEIVER enabled="1" preset="x" host="h" port="1"/></RECEIVERS>)";
    options.write (values);
    EXPECT_FALSE (Rows::enabled (rows, 0).getToggleState());
    EXPECT_EQ (Rows::host (rows, 1).getText(), "");
    options.read (read);
    EXPECT_EQ (read.receivers, values.receivers);
}

TEST (OptionsComponent, ReceiverRowsFitTheWindowAndItsColours)
{
    VantorelLookAndFeel lookAndFeel;
    OptionsComponent options (lookAndFeel, segoe(), segoe());
    auto& rows = Options::receivers (options);
    options.setPresets ({ { 1, "IEM SceneRotator (quaternion)" } });
    ConfigValues values;
    values.receivers = Receivers::write ({ { true, 1, "192.168.100.200", "65535", {} } });
    options.write (values);

    // Every row's controls lie inside the window, side by side, none over another.
    std::vector<juce::Rectangle<int>> placed;

    for (int row = 0; row < Receivers::maxRows; ++row)
    {
        for (juce::Component* control : { (juce::Component*) &Rows::enabled (rows, row), (juce::Component*) &Rows::preset (rows, row),
                                          (juce::Component*) &Rows::host (rows, row), (juce::Component*) &Rows::port (rows, row),
                                          (juce::Component*) &Rows::state (rows, row) })
        {
            const auto bounds = options.getLocalArea (control, control->getLocalBounds());
            EXPECT_TRUE (options.getLocalBounds().reduced (5).contains (bounds)) << control->getName() << " " << bounds.toString();

            for (const auto& other : placed)
                EXPECT_FALSE (bounds.intersects (other)) << bounds.toString() << " over " << other.toString();

            placed.push_back (bounds);
        }
    }

    const auto image = options.createComponentSnapshot (options.getLocalBounds());
    const auto host = options.getLocalArea (&Rows::host (rows, 0), Rows::host (rows, 0).getLocalBounds());
    EXPECT_EQ (image.getPixelAt (host.getX() + 3, host.getCentreY()), lightColour);
    EXPECT_EQ (image.getPixelAt (5, options.getHeight() - 5), darkColour);
    EXPECT_LE (options.getHeight(), 720) << "fits a small screen";
}

TEST (OptionsComponent, ControlsShowTheStateAndAUserEditIsInItBeforeItIsReported)
{
    // The values are the truth: two windows' controls attached to one state show a
    // change made anywhere, and an edit is in the state before the control reports it.
    VantorelLookAndFeel lookAndFeel;
    ConfigState state;
    OptionsComponent first (state, lookAndFeel, segoe(), segoe());
    OptionsComponent second (state, lookAndFeel, segoe(), segoe());

    state.setField (ConfigFields::smoothing, SmoothingStrength::custom);
    state.setField (ConfigFields::driftWindow, juce::String ("20"));

    for (auto* options : { &first, &second })
    {
        EXPECT_EQ (Options::smoothing (*options).getText(), "custom");
        EXPECT_TRUE (Options::smoothingMinCutoff (*options).isEnabled());   // the page follows too
        EXPECT_EQ (Options::driftWindow (*options).getText(), "20");
    }

    std::optional<SmoothingStrength> seen;
    first.onChange = [&] { seen = state.get().smoothing; };
    Options::smoothing (first).setSelectedId ((int) SmoothingStrength::strong, juce::sendNotificationSync);

    EXPECT_EQ (seen, SmoothingStrength::strong);
    EXPECT_EQ (Options::smoothing (second).getText(), "strong");
    EXPECT_FALSE (Options::smoothingMinCutoff (second).isEnabled());

    // A box shows only its items: a number it does not have selects nothing, and the
    // field holds what the box shows.
    state.setField (ConfigFields::smoothing, (SmoothingStrength) 9);
    EXPECT_EQ (Options::smoothing (first).getSelectedId(), 0);
    EXPECT_EQ ((int) state.get().smoothing, 0);
}

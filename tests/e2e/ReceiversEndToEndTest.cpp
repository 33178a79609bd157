#include "EndToEndFixture.h"
#include "logic/config/PresetsFile.h"
#include "engine/tracking/TrackingEngine.h"
#include "support/OscTestPeer.h"
#include "support/CannotRun.h"
#include "support/FreshFolder.h"
#include "window/options/OptionsComponent.h"

#include <juce_osc/juce_osc.h>

#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

using namespace EndToEnd;

namespace
{
/** A quaternion preset and an angles preset whose combined message has its own order. */
const char* const receiverPresets = R"(<?xml version="1.0"?>
<presets>
  <preset ID="1" name="Quaternion" quatsOscActive="1" quatsOscAddress="/SceneRotator/quaternions"
          quatsKey="qW, -qY, qX, -qZ"/>
  <preset ID="2" name="Angles" yawOscActive="1" rpyOscActive="1" yawOscAddress="/yaw" rpyOscAddress="/rotation"
          yawOscMin="0" yawOscMax="1" yprOrderCB="6"/>
</presets>
)";

/** What each output of the test's settings sends, written out by hand: the main
    window's (writeSettings) and the two presets'. */
OutputSettings expectedMain()
{
    OutputSettings s;
    s.quatEnabled = true;
    s.quatAddress = "/q";
    s.quatOrder = { 0, 1, 2, 3 };
    s.quatSigns = { 1, 1, 1, 1 };
    s.roll = { true, "/r", -180.0f, 180.0f };
    s.pitch = { true, "/p", -180.0f, 180.0f };
    s.yaw = { true, "/y", -180.0f, 180.0f };
    s.combinedEnabled = true;
    s.combinedAddress = "/ypr";
    s.combinedOrder = "ypr";
    return s;
}

OutputSettings expectedQuaternionReceiver()
{
    OutputSettings s;
    s.quatEnabled = true;
    s.quatAddress = "/SceneRotator/quaternions";
    s.quatOrder = { 0, 2, 1, 3 };
    s.quatSigns = { 1, -1, 1, -1 };
    return s;
}

OutputSettings expectedAnglesReceiver()
{
    auto s = expectedMain();
    s.quatEnabled = false;
    s.roll.enabled = false;
    s.pitch.enabled = false;
    s.yaw = { true, "/yaw", 0.0f, 1.0f };
    s.combinedAddress = "/rotation";
    s.combinedOrder = "pyr";
    return s;
}

/** A peer that catches one output of the program, and what must arrive there for a
    sample, worked out by the test's own formulas from that output's settings.
    Angles from the sample's rotation matrix (the textbook formula, frame x right,
    y forward, z up): the right ear's height gives the roll (tilting right lowers it),
    its heading the yaw (turning right swings it back), and the heights of the nose and
    crown the pitch; past +-90 degrees of pitch the roll is shown mirrored. Each angle
    goes linearly from -180..180 onto min..max. */
struct CheckedOutput
{
    CheckedOutput (const char* outputName, const OutputSettings& outputSettings)
        : name (outputName), settings (outputSettings)
    {
    }

    struct Expected
    {
        juce::String address;
        std::vector<float> values;
    };

    std::vector<Expected> expectedFor (const Quaternion& sample) const
    {
        const auto n = std::sqrt (sample.w * sample.w + sample.x * sample.x + sample.y * sample.y + sample.z * sample.z);
        const double q[] = { sample.w / n, sample.x / n, sample.y / n, sample.z / n };
        const auto w = q[0], x = q[1], y = q[2], z = q[3];

        const double rightEar[] = { 1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y) };
        const auto noseHeight = 2 * (y * z + w * x), crownHeight = 1 - 2 * (x * x + y * y);
        const auto degrees = [] (double radians) { return radians * 180.0 / juce::MathConstants<double>::pi; };

        const auto pitch = degrees (std::atan2 (noseHeight, crownHeight));
        const auto yaw = degrees (std::atan2 (-rightEar[1], rightEar[0]));
        auto roll = degrees (std::asin (juce::jlimit (-1.0, 1.0, -rightEar[2])));

        if (std::abs (pitch) > 90.0)
            roll = -roll;

        const auto scaled = [] (double angle, const OutputSettings::Angle& a)
        {
            return (float) ((angle + 180.0) / 360.0 * ((double) a.max - (double) a.min) + (double) a.min);
        };

        const std::map<juce::juce_wchar, float> byLetter { { 'r', scaled (roll, settings.roll) },
                                                           { 'p', scaled (pitch, settings.pitch) },
                                                           { 'y', scaled (yaw, settings.yaw) } };
        std::vector<Expected> messages;

        if (settings.quatEnabled)
        {
            Expected m { settings.quatAddress, {} };

            for (int k = 0; k < 4; ++k)
                m.values.push_back ((float) (settings.quatSigns[k] * q[settings.quatOrder[k]]));

            messages.push_back (m);
        }

        for (const auto& [angle, letter] : { std::pair { &settings.roll, 'r' }, std::pair { &settings.pitch, 'p' },
                                             std::pair { &settings.yaw, 'y' } })
            if (angle->enabled)
                messages.push_back ({ angle->address, { byLetter.at (letter) } });

        if (settings.combinedEnabled)
        {
            Expected m { settings.combinedAddress, {} };

            for (const auto letter : settings.combinedOrder)
                m.values.push_back (byLetter.at (letter));

            messages.push_back (m);
        }

        return messages;
    }

    /** True when the program's next datagrams are the messages expected for this
        sample: each address, its float arguments and their number exact, each value
        within 2e-4 (the program rounds through floats); says what differed otherwise. */
    ::testing::AssertionResult receivesExactly (const Quaternion& sample)
    {
        const auto expected = expectedFor (sample);

        for (size_t k = 0; k < expected.size(); ++k)
        {
            const auto got = peer.receive (20000);
            const auto& e = expected[k];

            if (! got.has_value())
                return ::testing::AssertionFailure() << name << ": message " << k << " (" << e.address << ") did not come";

            if (got->address != e.address || got->typeTags != juce::String::repeatedString ("f", (int) e.values.size())
                || got->values.size() != e.values.size())
                return ::testing::AssertionFailure() << name << ": got " << got->address << " ," << got->typeTags
                                                     << ", not " << e.address << " with " << e.values.size() << " floats";

            for (size_t i = 0; i < e.values.size(); ++i)
                if (! (std::abs (got->values[i] - e.values[i]) <= 2e-4f))
                    return ::testing::AssertionFailure() << name << ": " << e.address << " value " << i << " is "
                                                         << got->values[i] << ", not " << e.values[i];
        }

        ++received;
        return ::testing::AssertionSuccess();
    }

    const char* name;
    OutputSettings settings;
    OscTestPeer peer;
    int received = 0;
};

/** Where the switch of a receiver row is in the Options window. */
juce::Point<int> receiverSwitchCentre (int row)
{
    VantorelLookAndFeel lookAndFeel;
    OptionsComponent options (lookAndFeel, {}, {});

    for (auto* child : options.find (ConfigFields::receivers)->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            if (button->getButtonText() == ReceiverRows::rowTitle (row))
                return options.getLocalArea (button, button->getLocalBounds()).getCentre();

    return {};
}
} // namespace

TEST_F (EndToEndTest, ExtraReceiversGetExactlyTheirPresetsMessagesStopAtOnceAndComeBackAfterARestart)
{
    CheckedOutput main ("main output", expectedMain());
    CheckedOutput quaternion ("quaternion receiver", expectedQuaternionReceiver());
    CheckedOutput angles ("angles receiver", expectedAnglesReceiver());

    ASSERT_TRUE (folder.getChildFile ("presets.xml").replaceWithText (receiverPresets));
    const auto row = [] (int preset, int port)
    {
        return R"(<RECEIVER enabled="1" preset=")" + juce::String (preset) + R"(" host="127.0.0.1" port=")"
             + juce::String (port) + R"("/>)";
    };
    writeSettings ("osc", { { "portNumber", juce::String (main.peer.getPort()) },
                            { "receivers", "<RECEIVERS>" + row (2, angles.peer.getPort())
                                               + row (1, quaternion.peer.getPort()) + "</RECEIVERS>" } });
    startAndExpectWindow();

    // The input resumed before the window showed. Each sample is sent when the one
    // before it has arrived everywhere, so nothing can be lost in a full buffer.
    juce::OSCSender tracker;
    ASSERT_TRUE (tracker.connect ("127.0.0.1", 8888));
    juce::Random random (14);

    const auto sendSampleEverywhere = [&] (std::initializer_list<CheckedOutput*> outputs)
    {
        const float q[] = { 0.2f + random.nextFloat() * 0.8f, random.nextFloat() * 2.0f - 1.0f,
                            random.nextFloat() * 2.0f - 1.0f, random.nextFloat() * 2.0f - 1.0f };
        tracker.send ("/bridge/quat", q[0], q[1], q[2], q[3]);
        const Quaternion sample { q[0], q[1], q[2], q[3] };

        for (auto* output : outputs)
            if (const auto result = output->receivesExactly (sample); ! result)
                return result;

        return ::testing::AssertionSuccess();
    };

    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE (sendSampleEverywhere ({ &main, &quaternion, &angles })) << "sample " << i << "\n" << program->output();

    EXPECT_EQ (main.received, 200);
    EXPECT_EQ (quaternion.received, 200);
    EXPECT_EQ (angles.received, 200);

    // The first row switched off in the Options window: from the moment the switch
    // shows it, samples reach the others only.
    const auto optionsWindow = [this]
    {
        return run ({ "xdotool", "search", "--all", "--onlyvisible", "--pid", juce::String (program->processId()),
                      "--name", "^Vantorel Options$" })
            .trim();
    };

    ASSERT_TRUE (program->clickOnce (optionsButtonCentre, [&] { return optionsWindow().isNotEmpty(); }));
    const auto switchCentre = receiverSwitchCentre (0);

    // The switch's colour, left of its text: lit while on.
    const auto switchShows = [&] (juce::Colour colour)
    {
        return waitFor ([&]
        {
            const auto shot = program->screenshotOfWindow (optionsWindow());
            return shot.isValid() && nearestThemeColour (shot.getPixelAt (switchCentre.x - 46, switchCentre.y)) == colour;
        });
    };

    // One click each way: a second click would switch it back, so none is retried.
    const auto clickSwitch = [&]
    {
        run ({ "xdotool", "mousemove", "--window", optionsWindow(), juce::String (switchCentre.x),
               juce::String (switchCentre.y), "click", "1", "mousemove", "--window", optionsWindow(), "5", "5" });
    };

    ASSERT_TRUE (switchShows (onColour));
    clickSwitch();
    ASSERT_TRUE (switchShows (accentColour));

    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE (sendSampleEverywhere ({ &main, &quaternion })) << "sample " << i << " with the row off";

    // On again: what it gets next is the next sample, so nothing came while it was off.
    clickSwitch();
    ASSERT_TRUE (switchShows (onColour));
    ASSERT_TRUE (sendSampleEverywhere ({ &main, &quaternion, &angles }));
    quitAndExpectCleanExit();

    // Restarted, the rows are there before anyone opens the Options window.
    startAndExpectWindow();

    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE (sendSampleEverywhere ({ &main, &quaternion, &angles })) << "sample " << i << " after the restart";

    quitAndExpectCleanExit();
}

// A MIDI head tracker as the engine's input, through the program's seam with a
// fake device: its samples take the way of every input's to a receiver on
// loopback, its state reads as a serial port's, it is resumed at start and found
// again by its name, and Reset takes the pose without a word to the device.

#include "engine/session/Session.h"
#include "engine/tracking/TrackingEngine.h"
#include "logic/config/SettingsStore.h"
#include "support/FakeMidiDevices.h"
#include "support/OscSink.h"
#include "support/TestOutputs.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

using namespace TestSupport;
using State = SerialReconnect::State;
using Bytes = FakeMidiDevices::Bytes;

namespace
{
const Bytes switchOn { 0xf0, 0x00, 0x21, 0x42, 0x00, 0x00, 0x28, 0x01, 0x05, 0x03, 0x40, 0xf7 };

// HT1 quaternions (message 40h, parameter 01h), each number in 1/2048 as 14 bits,
// high byte first: w 0.5, x -0.5, y 0.5, z -0.5 (0400h, 3C00h), and the identity.
const Bytes halfTurns { 0xf0, 0x00, 0x21, 0x42, 0x40, 0x01, 0x08, 0x00, 0x78, 0x00, 0x08, 0x00, 0x78, 0x00, 0xf7 };
const Bytes identity { 0xf0, 0x00, 0x21, 0x42, 0x40, 0x01, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xf7 };

const juce::String ht1 = "Head Tracker";

struct MidiEngineTest : ::testing::Test
{
    std::shared_ptr<FakeMidiDevices> devices = std::make_shared<FakeMidiDevices>();
    OscSink sink;

    void aim (TrackingEngine& engine)
    {
        engine.setMidiDevices (devices);
        engine.setOutputs (quaternionTo (sink.port()), {});
    }

    // The n-th message the receiver got, once it has come.
    std::vector<float> received (std::size_t n)
    {
        if (! waitUntil ([&] { return sink.count() > n; }))
            return {};

        return sink.messages()[n].values;
    }

    static juce::String text (TrackingEngine& engine)
    {
        engine.poll();
        return StatusText::input (engine.getStatus()).text;
    }
};
} // namespace

TEST_F (MidiEngineTest, AnHt1IsSwitchedOnAndItsSamplesReachTheReceivers)
{
    TrackingEngine engine;
    aim (engine);
    devices->plugIn (ht1);
    EXPECT_EQ (engine.getMidiDeviceNames(), juce::StringArray { ht1 });

    ASSERT_TRUE (engine.connectMidi (ht1, false));
    EXPECT_TRUE (engine.isMidiEngaged());
    EXPECT_EQ (devices->sentTo (ht1), std::vector<Bytes> { switchOn });
    EXPECT_EQ (text (engine), "connected");
    EXPECT_EQ (StatusText::inputLine (engine.getStatus()), "input: MIDI, connected to Head Tracker; HT1 switched on");

    ASSERT_TRUE (devices->send (ht1, halfTurns));
    EXPECT_EQ (received (0), (std::vector<float> { 0.5f, -0.5f, 0.5f, -0.5f }));
    engine.poll();
    EXPECT_TRUE (engine.getStatus().activity.hadSample);

    // The input key applies as to any quaternion input.
    engine.setInputKey (*InputKey::parse ("qW, -qX, qY, qZ").key);
    ASSERT_TRUE (devices->send (ht1, halfTurns));
    EXPECT_EQ (received (1), (std::vector<float> { 0.5f, 0.5f, 0.5f, -0.5f }));
}

TEST_F (MidiEngineTest, LostWhenUnpluggedAndFoundAgainByItsName)
{
    TrackingEngine engine;
    aim (engine);
    devices->plugIn (ht1);
    ASSERT_TRUE (engine.connectMidi (ht1, false));
    ASSERT_TRUE (devices->send (ht1, identity));
    ASSERT_FALSE (received (0).empty());
    engine.poll();
    ASSERT_TRUE (engine.getStatus().activity.hadSample);

    devices->unplug (ht1);
    EXPECT_EQ (text (engine), "lost: waiting for Head Tracker");
    EXPECT_TRUE (engine.isMidiEngaged());

    // Another device first: not taken for the tracker.
    devices->plugIn ("Keyboard");
    EXPECT_EQ (text (engine), "lost: waiting for Head Tracker");

    devices->plugIn (ht1);
    EXPECT_EQ (text (engine), "connected");
    EXPECT_EQ (devices->sentTo (ht1), (std::vector<Bytes> { switchOn, switchOn }));
    EXPECT_TRUE (devices->sentTo ("Keyboard").empty());

    // Back, it is a new input: measured afresh, its last sample not the old one's.
    EXPECT_FALSE (engine.getStatus().activity.hadSample);

    ASSERT_TRUE (devices->send (ht1, halfTurns));
    EXPECT_EQ (received (1), (std::vector<float> { 0.5f, -0.5f, 0.5f, -0.5f }));
}

TEST_F (MidiEngineTest, NothingIsReadAfterDisconnect)
{
    TrackingEngine engine;
    aim (engine);
    devices->plugIn (ht1);
    ASSERT_TRUE (engine.connectMidi (ht1, false));
    ASSERT_TRUE (devices->send (ht1, identity));
    ASSERT_FALSE (received (0).empty());

    engine.disconnectMidi();
    EXPECT_FALSE (engine.isMidiEngaged());
    EXPECT_FALSE (devices->send (ht1, halfTurns));
    EXPECT_EQ (text (engine), "no input");
    EXPECT_EQ (devices->openInputCount(), 0);
}

// Reset takes the pose as for any tracker and sends the device nothing: the HT1's
// own zero as well would apply the reference twice, and lose "Yaw only".
TEST_F (MidiEngineTest, ResetTakesThePoseAndSendsTheDeviceNothing)
{
    TrackingEngine engine;
    aim (engine);
    devices->plugIn (ht1);
    ASSERT_TRUE (engine.connectMidi (ht1, false));
    ASSERT_TRUE (devices->send (ht1, halfTurns));
    ASSERT_FALSE (received (0).empty());

    engine.resetOrientation();
    ASSERT_TRUE (devices->send (ht1, halfTurns));
    const auto after = received (1);
    ASSERT_EQ (after.size(), 4u);
    EXPECT_NEAR (std::abs (after[0]), 1.0f, 1e-6f);
    EXPECT_EQ (devices->sentTo (ht1), std::vector<Bytes> { switchOn });
}

// The saved MIDI input is resumed at start: waited for while absent, opened when it
// comes; a Connect click on an absent device is refused and leaves no input.
TEST_F (MidiEngineTest, ResumedAtStartFromTheSettingsAndRefusedOnAClick)
{
    Session session;
    aim (session.getEngine());

    ConfigValues values;
    values.inputSource = "midi";
    values.midiDeviceName = ht1;
    session.apply (values);
    const auto resumed = session.resumeInput();
    EXPECT_TRUE (resumed.midiEngaged);
    EXPECT_EQ (resumed.problem, "");
    EXPECT_EQ (session.getInputSource(), EngineSettings::InputSource::midi);
    EXPECT_EQ (text (session.getEngine()), "waiting for Head Tracker");

    devices->plugIn (ht1);
    EXPECT_EQ (text (session.getEngine()), "connected");
    EXPECT_EQ (devices->sentTo (ht1), std::vector<Bytes> { switchOn });

    session.closeMidiInput();
    EXPECT_EQ (session.getInputSource(), EngineSettings::InputSource::none);

    EXPECT_FALSE (session.connectMidiInput ("MrHeadTracker"));
    EXPECT_EQ (session.getInputSource(), EngineSettings::InputSource::none);
    EXPECT_EQ (text (session.getEngine()), "device not found");

    devices->plugIn ("MrHeadTracker");
    devices->refuseNextOpen ("in use by another program");
    EXPECT_FALSE (session.connectMidiInput ("MrHeadTracker"));
    EXPECT_EQ (text (session.getEngine()), "refused: in use by another program");

    ConfigValues noName;
    noName.inputSource = "midi";
    session.apply (noName);
    EXPECT_EQ (session.resumeInput().problem, "inputSource is \"midi\" but midiDeviceName is empty: no input");
}

// The device's name is kept in the settings file under its own key; a file without
// it (every file before MIDI) reads its input as it did.
TEST (MidiSettings, TheDevicesNameIsKeptUnderItsOwnKey)
{
    ConfigValues values;
    values.inputSource = EngineSettings::inputSourceText (EngineSettings::InputSource::midi);
    values.midiDeviceName = "Head Tracker";
    const auto stored = SettingsStore::toProperties (values);
    EXPECT_EQ (stored["inputSource"], "midi");
    EXPECT_EQ (stored["midiDeviceName"], "Head Tracker");

    const auto read = SettingsStore::fromProperties (stored);
    EXPECT_EQ (EngineSettings::readInputSource (read.inputSource), EngineSettings::InputSource::midi);
    EXPECT_EQ (read.midiDeviceName, "Head Tracker");

    juce::StringPairArray older;
    older.set ("inputSource", "serial");
    older.set ("serialPortName", "/dev/ttyACM0");
    const auto olderRead = SettingsStore::fromProperties (older);
    EXPECT_EQ (EngineSettings::readInputSource (olderRead.inputSource), EngineSettings::InputSource::serial);
    EXPECT_EQ (olderRead.serialPortName, "/dev/ttyACM0");
    EXPECT_EQ (olderRead.midiDeviceName, "");
}

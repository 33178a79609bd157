#include "support/UiTestSupport.h"
#include "support/FakeMidiDevices.h"
#include "engine/midi/JuceMidiDevices.h"
#include "support/OscTestPeer.h"
#include "engine/serial/SerialPort.h"
#include "support/PseudoTerminal.h"
#include "support/HeldOpens.h"
#include "logic/config/SettingsStore.h"

using Access = MainComponentTestAccess;
using namespace UiTest;

// A MIDI head tracker in the main window: listed in the port box after the serial
// ports, connected and disconnected with the same button, resumed at start, and
// "no MIDI devices" said in the box's list, where it moves nothing.

namespace
{
using Bytes = FakeMidiDevices::Bytes;

const Bytes switchOn { 0xf0, 0x00, 0x21, 0x42, 0x00, 0x00, 0x28, 0x01, 0x05, 0x03, 0x40, 0xf7 };
const Bytes identity { 0xf0, 0x00, 0x21, 0x42, 0x40, 0x01, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xf7 };
const juce::String ht1 = "Head Tracker";

class MainComponentMidiTest : public ::testing::Test
{
protected:
    void SetUp() override      { serial::setPortScanDirectory (ports.path().c_str()); }
    void TearDown() override   { closeMessageBoxes(); serial::setPortScanDirectory ("/dev"); }

    void writeSettings (const Pairs& extra) const
    {
        Pairs pairs { { "rollOscActive", "1" }, { "rollOscAddress", "/roll" }, { "rollOscMin", "-180" },
                      { "rollOscMax", "180" }, { "ipAddress", "127.0.0.1" }, { "portNumber", juce::String (peer.getPort()) } };
        pairs.insert (pairs.end(), extra.begin(), extra.end());
        pairs.emplace_back ("loadSettingsFile", "1");
        writeSettingsFile (settings.folder.getChildFile (SettingsStore::fileName), pairs);
    }

    std::unique_ptr<MainComponent> makeComponent (std::shared_ptr<MidiDevices> midi)
    {
        auto c = std::make_unique<MainComponent> (settings.folder, presets.folder, SettingsStore::executableFolder(),
                                                  std::move (midi));
        closeMessageBoxes();
        return c;
    }

    static juce::StringArray headings (juce::ComboBox& box)
    {
        juce::StringArray found;

        for (juce::PopupMenu::MenuItemIterator i (*box.getRootMenu(), true); i.next();)
            if (i.getItem().isSectionHeader)
                found.add (i.getItem().text);

        return found;
    }

    static juce::StringArray items (juce::ComboBox& box)
    {
        juce::StringArray found;

        for (int i = 0; i < box.getNumItems(); ++i)
            found.add (box.getItemText (i));

        return found;
    }

    bool rollArrives()
    {
        return pumpUntil ([&]
        {
            devices->send (ht1, identity);
            const auto m = peer.receive (20);
            return m.has_value() && m->address == "/roll";
        });
    }

    OscTestPeer peer;
    TempFolder settings, presets;
    TemporaryFolder ports;
    std::shared_ptr<FakeMidiDevices> devices = std::make_shared<FakeMidiDevices>();
};
} // namespace

TEST_F (MainComponentMidiTest, WithoutMidiDevicesTheBoxSaysSoInALineNothingCanChoose)
{
    writeSettings ({});
    auto c = makeComponent (devices);
    auto& box = Access::portChoice (*c);

    EXPECT_EQ (headings (box), juce::StringArray { "no MIDI devices" });
    EXPECT_EQ (box.getNumItems(), 0);
    EXPECT_EQ (box.getText(), "");

    devices->plugIn (ht1);
    Access::click (Access::refreshButton (*c));
    EXPECT_TRUE (headings (box).isEmpty());
    EXPECT_EQ (items (box), juce::StringArray { "Head Tracker (MIDI)" });
}

// The system's MIDI devices, of which these machines have none (no ALSA sequencer).
TEST_F (MainComponentMidiTest, WithoutAMidiSystemTheBoxSaysNoMidiDevicesAndASavedOneWaits)
{
    writeSettings ({ { "inputSource", "midi" }, { "midiDeviceName", ht1 } });
    auto c = makeComponent (std::make_shared<JuceMidiDevices>());

    EXPECT_EQ (headings (Access::portChoice (*c)), juce::StringArray { "no MIDI devices" });
    ASSERT_TRUE (pumpUntil ([&] { return Access::shownInputStatus (*c).text == "waiting for Head Tracker"; }));
    EXPECT_EQ (Access::config (*c).inputSource, "midi");
}

TEST_F (MainComponentMidiTest, AMidiDeviceIsConnectedFromTheBoxAndKeptByItsName)
{
    // A serial port first: the MIDI device comes after it.
    PseudoTerminal serialPort;
    ASSERT_TRUE (serialPort.isOpen());
    ASSERT_TRUE (ports.link ("ttyACM0", serialPort.devicePath()));
    devices->plugIn (ht1);
    writeSettings ({});
    auto c = makeComponent (devices);
    auto& box = Access::portChoice (*c);
    ASSERT_EQ (box.getNumItems(), 2);
    EXPECT_EQ (box.getItemText (1), "Head Tracker (MIDI)");

    box.setSelectedId (2, juce::sendNotificationSync);
    ASSERT_TRUE (pumpUntil ([&] { return Access::config (*c).portChoice == 2; }));
    EXPECT_EQ (Access::config (*c).serialPortName, "") << "a MIDI device is not a serial port";

    Access::click (Access::connectButton (*c));
    EXPECT_EQ (devices->sentTo (ht1), std::vector<Bytes> { switchOn });
    EXPECT_EQ (Access::connectButton (*c).getButtonText(), "Disconnect");
    EXPECT_EQ (Access::config (*c).inputSource, "midi");
    EXPECT_EQ (Access::config (*c).midiDeviceName, ht1);
    ASSERT_TRUE (pumpUntil ([&] { return Access::shownInputStatus (*c).text == "connected"; }));
    ASSERT_TRUE (rollArrives());

    Access::click (Access::connectButton (*c));
    EXPECT_EQ (Access::connectButton (*c).getButtonText(), "Connect");
    EXPECT_EQ (devices->openInputCount(), 0);
    EXPECT_EQ (Access::config (*c).inputSource, "none");
    ASSERT_TRUE (pumpUntil ([&] { return Access::shownInputStatus (*c).text == "no input"; }));
}

TEST_F (MainComponentMidiTest, TheSavedMidiInputIsResumedAndWaitedFor)
{
    writeSettings ({ { "inputSource", "midi" }, { "midiDeviceName", ht1 } });
    auto c = makeComponent (devices);

    EXPECT_EQ (Access::portChoice (*c).getText(), "Head Tracker (MIDI)");
    EXPECT_EQ (Access::connectButton (*c).getButtonText(), "Disconnect");
    ASSERT_TRUE (pumpUntil ([&] { return Access::shownInputStatus (*c).text == "waiting for Head Tracker"; }));

    devices->plugIn (ht1);
    ASSERT_TRUE (pumpUntil ([&] { return Access::shownInputStatus (*c).text == "connected"; }));
    EXPECT_EQ (devices->sentTo (ht1), std::vector<Bytes> { switchOn });
    ASSERT_TRUE (rollArrives());

    devices->unplug (ht1);
    ASSERT_TRUE (pumpUntil ([&] { return Access::shownInputStatus (*c).text == "lost: waiting for Head Tracker"; }));
    EXPECT_EQ (Access::config (*c).inputSource, "midi");
}

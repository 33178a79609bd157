#include "logic/status/EngineStatus.h"

#include <gtest/gtest.h>

using State = SerialReconnect::State;

//==============================================================================
TEST (SerialReconnect, AClickedConnectThatFailsIsReportedAndLeftAlone)
{
    SerialReconnect link;
    link.start ("/dev/ttyACM0", false);
    EXPECT_EQ (link.getState(), State::opening);
    EXPECT_TRUE (link.isEngaged()) << "the window shows Disconnect while it opens";
    EXPECT_TRUE (link.isAttemptDue (0.0)) << "the first attempt comes at once";

    link.openFailed ("Permission denied", 0.0);
    EXPECT_EQ (link.getState(), State::refused);
    EXPECT_EQ (link.getReason(), "Permission denied");
    EXPECT_FALSE (link.isEngaged());
    EXPECT_FALSE (link.isAttemptDue (60000.0));
}

TEST (SerialReconnect, ALostPortIsLookedForTwiceASecondUntilItIsBack)
{
    SerialReconnect link;
    link.start ("/dev/ttyACM0", false);
    link.opened();
    ASSERT_EQ (link.getState(), State::connected);
    EXPECT_FALSE (link.isAttemptDue (1000.0));

    // Unplugged at t = 10 s: looked for at most half a second later, and every half
    // second after that, however often it is asked.
    link.lost ("the device hung up", 10000.0);
    EXPECT_EQ (link.getState(), State::lost);
    EXPECT_EQ (link.getReason(), "the device hung up");
    EXPECT_TRUE (link.isEngaged()) << "the window keeps showing Disconnect";

    int attempts = 0;

    for (double t = 10000.0; t <= 12000.0; t += 10.0)
    {
        if (link.isAttemptDue (t))
        {
            ++attempts;
            link.openFailed ({}, t);   // not back yet
        }
    }

    EXPECT_EQ (attempts, 4);
    EXPECT_EQ (link.getState(), State::lost) << "a failed look does not end the wait";
    EXPECT_TRUE (link.isAttemptDue (12500.0));

    // Back: connected again, by the same name.
    link.opened();
    EXPECT_EQ (link.getState(), State::connected);
    EXPECT_EQ (link.getPortName(), "/dev/ttyACM0");
    EXPECT_TRUE (link.getReason().isEmpty());
    EXPECT_FALSE (link.isAttemptDue (20000.0));
}

TEST (SerialReconnect, AResumedPortIsWaitedForEvenWhileItRefuses)
{
    SerialReconnect link;
    link.start ("/dev/ttyUSB1", true);
    link.openFailed ({}, 0.0);
    EXPECT_EQ (link.getState(), State::waiting);
    EXPECT_TRUE (link.getReason().isEmpty());

    // Present, but udev has not given it its group yet.
    link.openFailed ("Permission denied", 500.0);
    EXPECT_EQ (link.getState(), State::waiting);
    EXPECT_EQ (link.getReason(), "Permission denied");
    EXPECT_FALSE (link.isAttemptDue (999.0));
    EXPECT_TRUE (link.isAttemptDue (1000.0));

    link.opened();
    EXPECT_EQ (link.getState(), State::connected);
}

TEST (SerialReconnect, DisconnectEndsEveryWaitAndLateNewsChangesNothing)
{
    for (const bool wasLost : { false, true })
    {
        SCOPED_TRACE (wasLost ? "lost" : "waiting");
        SerialReconnect link;
        link.start ("/dev/ttyACM0", true);

        if (wasLost)
        {
            link.opened();
            link.lost ("Input/output error", 0.0);
        }
        else
        {
            link.openFailed ({}, 0.0);
        }

        link.stop();
        EXPECT_EQ (link.getState(), State::closed);
        EXPECT_FALSE (link.isEngaged());
        EXPECT_FALSE (link.isAttemptDue (10000.0));

        link.opened();
        link.openFailed ("late", 1.0);
        link.lost ("late", 1.0);
        EXPECT_EQ (link.getState(), State::closed);
    }
}

//==============================================================================
TEST (InputActivity, RateIsMeasuredOverWholeSecondsAndSilenceFromTheLastSample)
{
    InputActivity activity;
    InputActivity::Meter meter;
    meter.restart (activity, 0.0);

    auto reading = meter.read (activity, 0.0);
    EXPECT_FALSE (reading.hadSample);
    EXPECT_EQ (reading.samplesPerSecond, 0.0);

    // 100 samples a second, read every 50 ms as the window does.
    double t = 0.0;

    for (int tick = 0; tick < 40; ++tick)
    {
        for (int i = 0; i < 5; ++i)
            activity.countSample();

        t += 50.0;
        reading = meter.read (activity, t);
    }

    EXPECT_TRUE (reading.hadSample);
    EXPECT_NEAR (reading.samplesPerSecond, 100.0, 1e-9);
    EXPECT_EQ (reading.secondsSinceSample, 0.0);

    // Silence: the time since the last sample grows; the rate falls at the next second.
    reading = meter.read (activity, t + 3000.0);
    EXPECT_NEAR (reading.secondsSinceSample, 3.0, 1e-9);
    EXPECT_EQ (reading.samplesPerSecond, 0.0);
    EXPECT_TRUE (reading.hadSample);
}

TEST (InputActivity, MalformedSamplesAreCountedPerSecondAndSinceTheInputStarted)
{
    InputActivity activity;
    InputActivity::Meter meter;

    // Counted before this input started: not its own.
    activity.countMalformed();
    activity.countSample();
    meter.restart (activity, 1000.0);

    for (int i = 0; i < 7; ++i)
        activity.countMalformed();

    for (int i = 0; i < 50; ++i)
        activity.countSample();

    auto reading = meter.read (activity, 2000.0);
    EXPECT_EQ (reading.malformedLastSecond, 7u);
    EXPECT_EQ (reading.malformedSinceStart, 7u);
    EXPECT_NEAR (reading.samplesPerSecond, 50.0, 1e-9);

    reading = meter.read (activity, 3000.0);
    EXPECT_EQ (reading.malformedLastSecond, 0u);
    EXPECT_EQ (reading.malformedSinceStart, 7u);

    // Other programs' messages are counted apart, the same way.
    for (int i = 0; i < 4; ++i)
        activity.countOther();

    reading = meter.read (activity, 4000.0);
    EXPECT_EQ (reading.otherLastSecond, 4u);
    EXPECT_EQ (reading.otherSinceStart, 4u);
    EXPECT_EQ (reading.malformedLastSecond, 0u);

    // Before the first sample the silence counts from the start.
    InputActivity quiet;
    meter.restart (quiet, 5000.0);
    reading = meter.read (quiet, 9500.0);
    EXPECT_FALSE (reading.hadSample);
    EXPECT_NEAR (reading.secondsSinceSample, 4.5, 1e-9);
}

//==============================================================================
namespace
{
EngineStatus oscListening (double rate, double silent, bool hadSample = true, std::uint64_t malformed = 0)
{
    EngineStatus s;
    s.input = EngineStatus::Input::osc;
    s.osc = EngineStatus::OscInput::listening;
    s.oscPort = 8888;
    s.activity.samplesPerSecond = rate;
    s.activity.secondsSinceSample = silent;
    s.activity.hadSample = hadSample;
    s.activity.malformedLastSecond = malformed;
    return s;
}

EngineStatus serialIn (State state, const juce::String& reason = {}, bool hadSample = false, double silent = 0.0)
{
    EngineStatus s;
    s.input = EngineStatus::Input::serial;
    s.serial = state;
    s.serialPort = "/dev/ttyACM0";
    s.serialReason = reason;
    s.activity.hadSample = hadSample;
    s.activity.secondsSinceSample = silent;
    return s;
}

EngineStatus sendingTo (EngineStatus::Output state)
{
    EngineStatus s;
    s.main.output = state;
    s.main.host = "studio-mac.local";
    s.main.port = 9000;
    s.main.anyMessageOn = true;
    return s;
}
} // namespace

TEST (StatusText, InputInTheTitleBar)
{
    using StatusText::Tone;
    auto inUse = oscListening (0, 0);
    inUse.osc = EngineStatus::OscInput::portInUse;

    const struct
    {
        const char* what;
        EngineStatus status;
        const char* text;
        Tone tone;
    } cases[] = {
        { "nothing runs", EngineStatus {}, "no input", Tone::fine },
        { "port held elsewhere", inUse, "port 8888 in use", Tone::attention },
        { "no sender yet", oscListening (0, 42, false), "listening on 8888", Tone::fine },
        { "samples", oscListening (99.6, 0.01), "100 Hz", Tone::fine },
        { "slow samples", oscListening (0.5, 0.8), "0.5 Hz", Tone::fine },
        { "silent a while", oscListening (0, 3.2), "no data for 3 s", Tone::attention },
        { "silent long", oscListening (0, 125), "no data for 2 min", Tone::attention },
        { "some malformed", oscListening (98, 0, true, 2), "98 Hz, 2 malformed", Tone::attention },
        { "only malformed", oscListening (0, 5, false, 100), "malformed data", Tone::attention },
        { "only other programs' OSC", [] { auto s = oscListening (0, 5, false); s.activity.otherLastSecond = 30; return s; }(),
          "other messages only", Tone::attention },
        { "samples beside other OSC", [] { auto s = oscListening (98, 0); s.activity.otherLastSecond = 30; return s; }(),
          "98 Hz", Tone::fine },
        { "malformed beside other OSC", [] { auto s = oscListening (0, 5, false, 3); s.activity.otherLastSecond = 30; return s; }(),
          "malformed data", Tone::attention },
        { "serial open, quiet", serialIn (State::connected, {}, false, 1.0), "connected", Tone::fine },
        { "serial never sent", serialIn (State::connected, {}, false, 3.0), "no data for 3 s", Tone::attention },
        { "serial silent", serialIn (State::connected, {}, true, 7.5), "no data for 7 s", Tone::attention },
        { "opening", serialIn (State::opening), "opening /dev/ttyACM0", Tone::fine },
        { "refused", serialIn (State::refused, "Permission denied"), "refused: Permission denied", Tone::attention },
        { "not there", serialIn (State::refused), "port not found", Tone::attention },
        { "lost", serialIn (State::lost, "the device hung up"), "lost: waiting for /dev/ttyACM0", Tone::attention },
        { "resuming", serialIn (State::waiting), "waiting for /dev/ttyACM0", Tone::attention },
        { "resuming a long path", [] { auto s = serialIn (State::waiting); s.serialPort = "/dev/serial/by-id/usb-Teensy-if00"; return s; }(),
          "waiting for Teensy", Tone::attention },
        { "lost, by-id", [] { auto s = serialIn (State::lost); s.serialPort = "/dev/serial/by-id/usb-Arduino_LLC_Arduino_Leonardo-if00"; return s; }(),
          "lost: waiting for Arduino Leonardo", Tone::attention },
        { "a long path elsewhere", [] { auto s = serialIn (State::waiting); s.serialPort = "/home/me/ports/ttyTracker0"; return s; }(),
          "waiting for ttyTracker0", Tone::attention },
        { "resuming, refused", serialIn (State::waiting, "Device or resource busy"),
          "refused: Device or resource busy, retrying", Tone::attention },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto shown = StatusText::input (c.status);
        EXPECT_EQ (shown.text, c.text);
        EXPECT_EQ (shown.tone, c.tone);
    }
}

TEST (StatusText, OutputInTheTitleBar)
{
    using StatusText::Tone;
    using Output = EngineStatus::Output;
    auto allOff = sendingTo (Output::sending);
    allOff.main.anyMessageOn = false;
    auto rejected = sendingTo (Output::sending);
    rejected.main.rejectedAddresses = { "/ro ll" };
    auto twoRejected = rejected;
    twoRejected.main.rejectedAddresses.add ("/y#");
    auto unreachable = sendingTo (Output::notSent);
    unreachable.main.failure = "Network is unreachable";
    auto unreachableAndRejected = unreachable;
    unreachableAndRejected.main.rejectedAddresses = { "/ro ll" };
    auto failedThenAllOff = unreachable;
    failedThenAllOff.main.anyMessageOn = false;
    auto noSocket = sendingTo (Output::noSocket);
    noSocket.main.failure = "Too many open files";

    const struct
    {
        const char* what;
        EngineStatus status;
        const char* text;
        Tone tone;
    } cases[] = {
        { "sending", sendingTo (Output::sending), "sending", Tone::fine },
        { "all off", allOff, "all messages off", Tone::fine },
        { "one rejected", rejected, "address rejected", Tone::attention },
        { "two rejected", twoRejected, "2 addresses rejected", Tone::attention },
        { "no host", sendingTo (Output::noHost), "no host", Tone::attention },
        { "bad port", sendingTo (Output::invalidPort), "invalid port", Tone::attention },
        { "first lookup", sendingTo (Output::lookingUp), "looking up host", Tone::fine },
        { "not found", sendingTo (Output::hostNotFound), "host not found", Tone::attention },
        { "datagrams fail", unreachable, "not sent: Network is unreachable", Tone::attention },
        { "nothing leaves outweighs a rejected address", unreachableAndRejected, "not sent: Network is unreachable", Tone::attention },
        { "nothing tried since it failed", failedThenAllOff, "all messages off", Tone::fine },
        { "no socket", noSocket, "not sent: Too many open files", Tone::attention },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto shown = StatusText::output (c.status);
        EXPECT_EQ (shown.text, c.text);
        EXPECT_EQ (shown.tone, c.tone);

        // An extra receiver's row says the same of the same state.
        const auto receiver = c.status.main;
        EXPECT_EQ (StatusText::receiver (receiver), shown);
    }
}

TEST (StatusText, LogLinesChangeOnlyWithTheState)
{
    // The rate and the seconds of silence move by themselves; the line does not.
    EXPECT_EQ (StatusText::inputLine (oscListening (100, 0)), StatusText::inputLine (oscListening (37, 1.5)));
    EXPECT_EQ (StatusText::inputLine (oscListening (0, 3)), StatusText::inputLine (oscListening (0, 300)));
    EXPECT_NE (StatusText::inputLine (oscListening (100, 0)), StatusText::inputLine (oscListening (0, 3)));

    auto inUse = oscListening (0, 0);
    inUse.osc = EngineStatus::OscInput::portInUse;
    EXPECT_TRUE (StatusText::inputLine (inUse).contains ("8888 is in use")) << StatusText::inputLine (inUse);

    const auto lost = StatusText::inputLine (serialIn (State::lost, "Input/output error"));
    EXPECT_TRUE (lost.contains ("/dev/ttyACM0") && lost.contains ("Input/output error")) << lost;

    auto rejected = sendingTo (EngineStatus::Output::sending);
    rejected.main.host = "127.0.0.1";
    rejected.main.rejectedAddresses = { "/ro ll" };
    EXPECT_EQ (StatusText::outputLine (rejected),
               "output: sending to 127.0.0.1:9000; address rejected, never sent: /ro ll");

    EngineStatus::Destination receiver;
    receiver.output = EngineStatus::Output::hostNotFound;
    receiver.host = "studio-mac.local";
    receiver.port = 9001;
    EXPECT_EQ (StatusText::receiverLine (receiver, "receiver 2"),
               "receiver 2: host studio-mac.local not found: nothing is sent; looking it up again every few seconds");
    receiver.output = EngineStatus::Output::sending;
    receiver.anyMessageOn = true;
    EXPECT_EQ (StatusText::receiverLine (receiver, "receiver 2"), "receiver 2: sending to studio-mac.local:9001");
    receiver.output = EngineStatus::Output::notSent;
    receiver.failure = "No buffer space available";
    EXPECT_EQ (StatusText::receiverLine (receiver, "receiver 2"),
               "receiver 2: not sent to studio-mac.local:9001: No buffer space available");

    auto dropped = oscListening (100, 0.02);
    dropped.droppedForAddress = 12;
    dropped.activity.malformedSinceStart = 3;
    EXPECT_EQ (StatusText::rateLine (dropped),
               "rate: 100.0 samples/s, malformed: 0 in the last second, 3 since the input started, "
               "last sample 0.0 s ago, 12 messages dropped for a rejected address");

    auto crowded = oscListening (0, 0, false);
    crowded.activity.otherLastSecond = 25;
    crowded.activity.otherSinceStart = 250;
    EXPECT_EQ (StatusText::rateLine (crowded),
               "rate: 0.0 samples/s, malformed: 0 in the last second, 0 since the input started, "
               "other messages: 25 in the last second, 250 since the input started, no sample yet");
    EXPECT_EQ (StatusText::inputLine (crowded),
               "input: OSC, listening on UDP port 8888 for /bridge/quat; "
               "only other messages (OSC at addresses the tracker input does not read)");
}

TEST (StatusText, TheAppWhoseFormArrivesAndOtherProgramsAddressesAreNamed)
{
    using StatusText::Tone;
    const auto fromApp = [] (EngineStatus s)
    {
        s.trackerApp = "ZIG SIM";
        return s;
    };

    const struct
    {
        const char* what;
        EngineStatus status;
        const char* text;
        Tone tone;
    } cases[] = {
        { "an app's samples", fromApp (oscListening (59.7, 0.01)), "ZIG SIM, 60 Hz", Tone::fine },
        { "an app's, some malformed", fromApp (oscListening (25, 0, true, 2)), "ZIG SIM, 25 Hz, 2 malformed", Tone::attention },
        { "an app's, gone silent", fromApp (oscListening (0, 4)), "no data for 4 s", Tone::attention },
        { "the built-in form", oscListening (59.7, 0.01), "60 Hz", Tone::fine },
        { "serial, whatever the last OSC was", fromApp (serialIn (State::connected, {}, true, 0.0)), "0 Hz", Tone::fine },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto shown = StatusText::input (c.status);
        EXPECT_EQ (shown.text, c.text);
        EXPECT_EQ (shown.tone, c.tone);
    }

    const auto zigSim = fromApp (oscListening (60, 0.01));
    EXPECT_EQ (StatusText::inputLine (zigSim),
               "input: OSC, listening on UDP port 8888 for /bridge/quat; reading ZIG SIM's messages");
    EXPECT_EQ (StatusText::rateLine (zigSim),
               "rate: ZIG SIM, 60.0 samples/s, malformed: 0 in the last second, 0 since the input started, "
               "last sample 0.0 s ago");

    auto crowded = oscListening (0, 0, false);
    crowded.activity.otherLastSecond = 25;
    crowded.activity.otherSinceStart = 250;
    crowded.otherAddresses = { "/Q7ZK/deviceinfo", "/Q7ZK/accel", "/Q7ZK/gyro" };
    EXPECT_EQ (StatusText::input (crowded).text, "other messages only");
    EXPECT_EQ (StatusText::rateLine (crowded),
               "rate: 0.0 samples/s, malformed: 0 in the last second, 0 since the input started, "
               "other messages: 25 in the last second, 250 since the input started "
               "(at /Q7ZK/deviceinfo, /Q7ZK/accel, /Q7ZK/gyro), no sample yet");
}

TEST (InputActivity, TheFirstFewAddressesOfOtherProgramsAreKept)
{
    InputActivity activity;
    const std::string longest (InputActivity::longestAddressKept + 10, 'a');

    for (const auto* a : { "/a", "/b", "/a", "", "/c", "/d" })
        activity.noteOtherAddress (a);

    EXPECT_EQ (activity.getOtherAddresses(), juce::StringArray ({ "/a", "/b", "/c" })) << "different ones, the first three";

    activity.forgetSeen();
    activity.noteOtherAddress ("/" + longest);
    activity.noteOtherAddress ("/" + longest + "b");
    ASSERT_EQ (activity.getOtherAddresses().size(), 1) << "the same once cut";
    EXPECT_EQ (activity.getOtherAddresses()[0], juce::String ("/" + longest.substr (0, InputActivity::longestAddressKept - 1)) + "...");

    activity.noteForm (2);
    EXPECT_EQ (activity.getLastForm(), 2);
    activity.forgetSeen();
    EXPECT_EQ (activity.getLastForm(), -1);
    EXPECT_TRUE (activity.getOtherAddresses().isEmpty());
}

TEST (InputActivity, DatagramsFromElsewhereAreCountedApartPerSecondAndSinceTheInputStarted)
{
    InputActivity activity;
    InputActivity::Meter meter;
    activity.countElsewhere();   // before this input started: not its own
    meter.restart (activity, 1000.0);

    for (int i = 0; i < 12; ++i)
        activity.countElsewhere();

    auto reading = meter.read (activity, 2000.0);
    EXPECT_EQ (reading.elsewhereLastSecond, 12u);
    EXPECT_EQ (reading.elsewhereSinceStart, 12u);
    EXPECT_EQ (reading.malformedSinceStart + reading.otherSinceStart, 0u);
    EXPECT_FALSE (reading.hadSample);

    reading = meter.read (activity, 3000.0);
    EXPECT_EQ (reading.elsewhereLastSecond, 0u);
    EXPECT_EQ (reading.elsewhereSinceStart, 12u);
}

TEST (StatusText, DatagramsFromElsewhereAndALoopbackPortAreNamed)
{
    using StatusText::Tone;

    const auto withElsewhere = [] (EngineStatus s, std::uint64_t lastSecond, std::uint64_t sinceStart)
    {
        s.activity.elsewhereLastSecond = lastSecond;
        s.activity.elsewhereSinceStart = sinceStart;
        return s;
    };

    const auto onLoopback = [] (EngineStatus s)
    {
        s.oscLoopbackOnly = true;
        return s;
    };

    // A listed name no address was found for: the reason the datagrams are refused.
    const auto notFound = [] (EngineStatus s, juce::StringArray names)
    {
        s.sendersNotFound = std::move (names);
        return s;
    };

    auto inUse = oscListening (0, 0);
    inUse.osc = EngineStatus::OscInput::portInUse;

    const struct
    {
        const char* what;
        EngineStatus status;
        const char* bar;
        Tone tone;
        const char* line;
    } cases[] = {
        { "only from elsewhere", withElsewhere (oscListening (0, 5, false), 12, 40), "from elsewhere: 12", Tone::attention,
          "input: OSC, listening on UDP port 8888 for /bridge/quat; only datagrams from elsewhere (senders trackerFrom does not list)" },
        { "samples beside", withElsewhere (oscListening (99.6, 0.01), 12, 40), "100 Hz, from elsewhere: 12", Tone::attention,
          "input: OSC, listening on UDP port 8888 for /bridge/quat" },
        { "malformed beside", withElsewhere (oscListening (98, 0, true, 2), 3, 3), "98 Hz, 2 malformed, from elsewhere: 3",
          Tone::attention, "input: OSC, listening on UDP port 8888 for /bridge/quat" },
        { "none this second", withElsewhere (oscListening (99.6, 0.01), 0, 40), "100 Hz", Tone::fine,
          "input: OSC, listening on UDP port 8888 for /bridge/quat" },
        { "a name not found", notFound (withElsewhere (oscListening (0, 5, false), 12, 40), { "phone.local" }),
          "from elsewhere: 12, phone.local not found", Tone::attention,
          "input: OSC, listening on UDP port 8888 for /bridge/quat; only datagrams from elsewhere (senders trackerFrom "
          "does not list); trackerFrom: no address found for phone.local (looked up again every 30 s)" },
        { "names not found, samples from another", notFound (oscListening (99.6, 0.01), { "a.lan", "b.lan" }), "100 Hz",
          Tone::fine,
          "input: OSC, listening on UDP port 8888 for /bridge/quat; trackerFrom: no address found for a.lan, b.lan "
          "(looked up again every 30 s)" },
        { "loopback, no sender yet", onLoopback (oscListening (0, 42, false)), "listening on 127.0.0.1:8888", Tone::fine,
          "input: OSC, listening on UDP port 127.0.0.1:8888 for /bridge/quat" },
        { "loopback, held", onLoopback (inUse), "port 127.0.0.1:8888 in use", Tone::attention,
          "input: OSC, UDP port 127.0.0.1:8888 is in use by another program: nothing is received" },
        { "all, held", inUse, "port 8888 in use", Tone::attention,
          "input: OSC, UDP port 8888 is in use by another program: nothing is received" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (StatusText::input (c.status), (StatusText::Short { c.bar, c.tone }));
        EXPECT_EQ (StatusText::inputLine (c.status), c.line);
    }

    EXPECT_EQ (StatusText::rateLine (withElsewhere (oscListening (100, 0.02), 12, 340)),
               "rate: 100.0 samples/s, malformed: 0 in the last second, 0 since the input started, "
               "from elsewhere: 12 in the last second, 340 since the input started, last sample 0.0 s ago");
    EXPECT_EQ (StatusText::rateLine (oscListening (100, 0.02)),
               "rate: 100.0 samples/s, malformed: 0 in the last second, 0 since the input started, last sample 0.0 s ago");
    EXPECT_EQ (StatusText::trackerPort (onLoopback (oscListening (0, 0))), "127.0.0.1:8888");
}

#include "logic/status/EngineStatus.h"
#include "logic/serial/SerialPortNames.h"
#include "logic/status/MidiInputText.h"

namespace StatusText
{
namespace
{
    using State = SerialReconnect::State;

    juce::String duration (double seconds)
    {
        const auto whole = (int) seconds;

        if (whole < 60)
            return juce::String (whole) + " s";

        if (whole < 3600)
            return juce::String (whole / 60) + " min";

        return juce::String (whole / 3600) + " h";
    }

    juce::String rate (double perSecond)
    {
        // Below one sample a second the tenths say more than a rounded 0 or 1.
        if (perSecond > 0.0 && perSecond < 0.95)
            return juce::String (perSecond, 1) + " Hz";

        return juce::String (juce::roundToInt (perSecond)) + " Hz";
    }

    bool isRunning (const EngineStatus& s)
    {
        return (s.input == EngineStatus::Input::osc && s.osc == EngineStatus::OscInput::listening)
            || (s.input == EngineStatus::Input::serial && s.serial == State::connected)
            || (s.input == EngineStatus::Input::midi && s.midi == State::connected);
    }

    // Only malformed samples came during the last second: the tracker talks, but
    // not in four numbers w, x, y, z.
    bool onlyMalformed (const InputActivity::Reading& a)
    {
        return a.malformedLastSecond > 0 && juce::roundToInt (a.samplesPerSecond * 10.0) == 0;
    }

    // Nothing for the tracker input came during the last second, only other programs'
    // OSC: a sender aimed at this port with addresses the tracker input does not read.
    bool onlyOther (const InputActivity::Reading& a)
    {
        return a.otherLastSecond > 0 && a.malformedLastSecond == 0 && juce::roundToInt (a.samplesPerSecond * 10.0) == 0;
    }

    // Silent for a while. An OSC input that has never had a sample is simply
    // listening (no sender yet); a serial port that never sent is worth a word.
    bool isSilent (const EngineStatus& s)
    {
        const auto& a = s.activity;

        if (! a.hadSample && s.input == EngineStatus::Input::osc)
            return false;

        return a.secondsSinceSample >= silentAfterSeconds;
    }

    // Datagrams from senders the tracker port does not take came during the last
    // second, and no sample.
    bool onlyElsewhere (const InputActivity::Reading& a)
    {
        return a.elsewhereLastSecond > 0 && a.malformedLastSecond == 0 && a.otherLastSecond == 0
            && juce::roundToInt (a.samplesPerSecond * 10.0) == 0;
    }

    juce::String fromElsewhere (const InputActivity::Reading& a)
    {
        return "from elsewhere: " + juce::String ((juce::int64) a.elsewhereLastSecond);
    }

    // Only OSC input reads the apps' forms; nothing for the built-in ones.
    juce::String appPrefix (const EngineStatus& s)
    {
        return s.input == EngineStatus::Input::osc && s.trackerApp.isNotEmpty() ? s.trackerApp + ", " : juce::String();
    }

    Short running (const EngineStatus& s, const juce::String& idle)
    {
        const auto& a = s.activity;

        // With nothing else arriving, the reason may be a listed name no address was
        // found for: said with the count, so the bar does not leave it to guessing.
        if (onlyElsewhere (a))
            return { fromElsewhere (a) + (s.sendersNotFound.isEmpty() ? juce::String()
                                                                      : ", " + s.sendersNotFound[0] + " not found"),
                     Tone::attention };

        if (onlyMalformed (a))
            return { "malformed data", Tone::attention };

        if (onlyOther (a))
            return { "other messages only", Tone::attention };

        if (isSilent (s))
            return { "no data for " + duration (a.secondsSinceSample), Tone::attention };

        if (! a.hadSample)
            return { idle, Tone::fine };

        // An app's form (trackers.xml) names the app before the rate: "ZIG SIM, 60 Hz".
        const auto shownRate = appPrefix (s) + rate (a.samplesPerSecond);
        const auto elsewhere = a.elsewhereLastSecond > 0 ? ", " + fromElsewhere (a) : juce::String();

        if (a.malformedLastSecond > 0)
            return { shownRate + ", " + juce::String (a.malformedLastSecond) + " malformed" + elsewhere, Tone::attention };

        if (elsewhere.isNotEmpty())
            return { shownRate + elsewhere, Tone::attention };

        return { shownRate, Tone::fine };
    }

    // A title bar has room for "/dev/ttyACM0" but not for a long path such as
    // /dev/serial/by-id/usb-...: then the device's own name says enough.
    juce::String shortPortName (const juce::String& name)
    {
        constexpr int longest = 16;

        if (name.length() <= longest || ! name.containsChar ('/'))
            return name;

        const auto last = name.fromLastOccurrenceOf ("/", false, false);

        if (name.contains ("/serial/by-id/"))
            if (const auto device = byIdDeviceName (last.toStdString()); ! device.empty())
                return juce::String::fromUTF8 (device.c_str());

        return last;
    }

    juce::String destination (const EngineStatus::Destination& s)
    {
        return s.host + ":" + juce::String (s.port);
    }

    // The main output's words and every receiver's.
    Short destinationWords (const EngineStatus::Destination& s)
    {
        switch (s.output)
        {
            case EngineStatus::Output::noHost:        return { "no host", Tone::attention };
            case EngineStatus::Output::invalidPort:   return { "invalid port", Tone::attention };
            case EngineStatus::Output::hostNotFound:  return { "host not found", Tone::attention };
            case EngineStatus::Output::lookingUp:     return { "looking up host", Tone::fine };
            case EngineStatus::Output::noSocket:
            case EngineStatus::Output::notSent:
            case EngineStatus::Output::sending:       break;
        }

        // Nothing leaves: that outweighs any one message's trouble. With every message
        // off nothing is tried, so a failure from before says nothing now.
        if (s.output != EngineStatus::Output::sending && s.anyMessageOn)
            return { "not sent: " + s.failure, Tone::attention };

        if (s.rejectedAddresses.size() == 1)
            return { "address rejected", Tone::attention };

        if (s.rejectedAddresses.size() > 1)
            return { juce::String (s.rejectedAddresses.size()) + " addresses rejected", Tone::attention };

        if (! s.anyMessageOn)
            return { "all messages off", Tone::fine };

        return { "sending", Tone::fine };
    }

    juce::String destinationLine (const EngineStatus::Destination& s, const juce::String& name)
    {
        switch (s.output)
        {
            case EngineStatus::Output::noHost:
                return name + ": no host given: nothing is sent";

            case EngineStatus::Output::invalidPort:
                return name + ": port " + juce::String (s.port) + " is not a UDP port (1 to 65535): nothing is sent";

            case EngineStatus::Output::hostNotFound:
                return name + ": host " + s.host + " not found: nothing is sent; looking it up again every few seconds";

            case EngineStatus::Output::lookingUp:
                return name + ": looking up " + s.host;

            case EngineStatus::Output::noSocket:
                if (s.anyMessageOn)
                    return name + ": not sent: no socket to send from (" + s.failure + "); trying again";

                break;

            case EngineStatus::Output::notSent:
                if (s.anyMessageOn)
                    return name + ": not sent to " + destination (s) + ": " + s.failure;

                break;

            case EngineStatus::Output::sending:
                break;
        }

        juce::String line = name + ": sending to " + destination (s);

        if (s.lookupRunning)
            line << " (the last address found, while " << s.host << " is looked up)";

        if (! s.rejectedAddresses.isEmpty())
            line << "; address rejected, never sent: " << s.rejectedAddresses.joinIntoString (", ");
        else if (! s.anyMessageOn)
            line << "; every message is switched off";

        return line;
    }
}

Short input (const EngineStatus& s)
{
    switch (s.input)
    {
        case EngineStatus::Input::osc:
            if (s.osc == EngineStatus::OscInput::portInUse)
                return { "port " + trackerPort (s) + " in use", Tone::attention };

            return running (s, "listening on " + trackerPort (s));

        case EngineStatus::Input::serial:
            switch (s.serial)
            {
                case State::opening:
                    return { "opening " + shortPortName (s.serialPort), Tone::fine };

                case State::connected:
                    return running (s, "connected");

                case State::refused:
                    return { s.serialReason.isEmpty() ? juce::String ("port not found")
                                                      : "refused: " + s.serialReason,
                             Tone::attention };

                case State::lost:
                    return { "lost: waiting for " + shortPortName (s.serialPort), Tone::attention };

                case State::waiting:
                    return { s.serialReason.isEmpty() ? "waiting for " + shortPortName (s.serialPort)
                                                      : "refused: " + s.serialReason + ", retrying",
                             Tone::attention };

                case State::closed:
                    break;
            }

            break;

        case EngineStatus::Input::midi:
            // Connected, it is measured as any input is; the other states in the
            // serial port's words.
            if (s.midi == State::connected)
                return running (s, "connected");

            return MidiInputText::input ({ s.midi, s.midiDevice, s.midiReason, false, 0.0 });

        case EngineStatus::Input::none:
            break;
    }

    return { "no input", Tone::fine };
}

Short output (const EngineStatus& s)
{
    return destinationWords (s.main);
}

Short receiver (const EngineStatus::Destination& r)
{
    return destinationWords (r);
}

juce::String inputLine (const EngineStatus& s)
{
    juce::String line;

    switch (s.input)
    {
        case EngineStatus::Input::none:
            return "input: none";

        case EngineStatus::Input::osc:
            if (s.osc == EngineStatus::OscInput::portInUse)
                return "input: OSC, UDP port " + trackerPort (s)
                     + " is in use by another program: nothing is received";

            line = "input: OSC, listening on UDP port " + trackerPort (s) + " for /bridge/quat";
            break;

        case EngineStatus::Input::serial:
            switch (s.serial)
            {
                case State::opening:
                    return "input: serial, opening " + s.serialPort;

                case State::connected:
                    line = "input: serial, connected to " + s.serialPort;
                    break;

                case State::refused:
                    return "input: serial, " + s.serialPort
                         + (s.serialReason.isEmpty() ? juce::String (" not found") : " refused: " + s.serialReason);

                case State::lost:
                    return "input: serial, " + s.serialPort + " lost"
                         + (s.serialReason.isEmpty() ? juce::String() : " (" + s.serialReason + ")")
                         + "; reopening it as soon as it is back";

                case State::waiting:
                    return "input: serial, waiting for " + s.serialPort
                         + (s.serialReason.isEmpty() ? juce::String() : " (refused: " + s.serialReason + ")");

                case State::closed:
                    return "input: none";
            }

            break;

        case EngineStatus::Input::midi:
            switch (s.midi)
            {
                case State::opening:
                    return "input: MIDI, opening " + s.midiDevice;

                case State::connected:
                    line = "input: MIDI, connected to " + s.midiDevice
                         + (s.midiSwitchedOn ? juce::String ("; HT1 switched on") : juce::String());
                    break;

                case State::refused:
                    return "input: MIDI, " + s.midiDevice
                         + (s.midiReason.isEmpty() ? juce::String (" not found") : " refused: " + s.midiReason);

                case State::lost:
                    return "input: MIDI, lost: waiting for " + s.midiDevice + "; reopened as soon as it is back";

                case State::waiting:
                    return "input: MIDI, waiting for " + s.midiDevice
                         + (s.midiReason.isEmpty() ? juce::String() : " (refused: " + s.midiReason + ")");

                case State::closed:
                    return "input: none";
            }

            break;
    }

    if (isRunning (s))
    {
        if (onlyElsewhere (s.activity))
            line << "; only datagrams from elsewhere (senders trackerFrom does not list)";
        else if (onlyMalformed (s.activity))
            line << "; only malformed data (nothing the tracker input reads as a sample)";
        else if (onlyOther (s.activity))
            line << "; only other messages (OSC at addresses the tracker input does not read)";
        else if (isSilent (s))
            line << "; no data for " << juce::String ((int) silentAfterSeconds) << " s or more";
        else if (s.input == EngineStatus::Input::osc && s.trackerApp.isNotEmpty())
            line << "; reading " << s.trackerApp << "'s messages";
    }

    if (s.input == EngineStatus::Input::osc && ! s.sendersNotFound.isEmpty())
        line << "; trackerFrom: no address found for " << s.sendersNotFound.joinIntoString (", ")
             << " (looked up again every 30 s)";

    return line;
}

juce::String outputLine (const EngineStatus& s)
{
    return destinationLine (s.main, "output");
}

juce::String receiverLine (const EngineStatus::Destination& r, const juce::String& name)
{
    return destinationLine (r, name);
}

juce::String rateLine (const EngineStatus& s)
{
    const auto& a = s.activity;
    juce::String line;
    line << "rate: " << appPrefix (s) << juce::String (a.samplesPerSecond, 1) << " samples/s"
         << ", malformed: " << juce::String ((juce::int64) a.malformedLastSecond) << " in the last second, "
         << juce::String ((juce::int64) a.malformedSinceStart) << " since the input started";

    if (a.otherSinceStart > 0)
        line << ", other messages: " << juce::String ((juce::int64) a.otherLastSecond) << " in the last second, "
             << juce::String ((juce::int64) a.otherSinceStart) << " since the input started";

    // The addresses, so that a user can write the entry that reads them.
    if (a.otherSinceStart > 0 && s.input == EngineStatus::Input::osc && ! s.otherAddresses.isEmpty())
        line << " (at " << s.otherAddresses.joinIntoString (", ") << ")";

    if (a.elsewhereSinceStart > 0)
        line << ", from elsewhere: " << juce::String ((juce::int64) a.elsewhereLastSecond) << " in the last second, "
             << juce::String ((juce::int64) a.elsewhereSinceStart) << " since the input started";

    if (a.hadSample)
        line << ", last sample " << juce::String (a.secondsSinceSample, 1) << " s ago";
    else
        line << ", no sample yet";

    if (s.droppedForAddress > 0)
        line << ", " << juce::String ((juce::int64) s.droppedForAddress) << " messages dropped for a rejected address";

    return line;
}

juce::String trackerPort (const EngineStatus& s)
{
    return (s.oscLoopbackOnly ? juce::String ("127.0.0.1:") : juce::String()) + juce::String (s.oscPort);
}
}

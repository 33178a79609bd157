/*
 * Runs the engine from a settings file and reports on it in text lines. Starting goes from stored
 * pairs to configuration values to engine values, adds the extra receivers, hands the whole to the
 * engine and then starts the input. From there a timer takes a status snapshot at each tick, and a
 * line is printed when its text differs from the one last shown. The receiver plans made at the
 * start are kept, because each report matches them against the engine's status.
 */
#include "headless/HeadlessBridge.h"

#include "config/EngineSettings.h"
#include "config/SettingsFile.h"
#include "config/SettingsStore.h"
#include "engine/BridgeConfiguration.h"

namespace
{
    // The quaternion is listed only if its key parsed too, so the line agrees with the warning
    // start prints for a bad key.
    juce::String describeMessages (const EngineSettings::BridgeValues& v)
    {
        juce::StringArray on;

        if (v.quatEnabled && v.quatKeyValid)  on.add ("quaternion " + v.quatAddress);
        if (v.roll.enabled)                   on.add ("roll " + v.roll.address);
        if (v.pitch.enabled)                  on.add ("pitch " + v.pitch.address);
        if (v.yaw.enabled)                    on.add ("yaw " + v.yaw.address);
        if (v.rpyEnabled)                     on.add ("combined " + v.rpyOrder + " " + v.rpyAddress);

        return on.isEmpty() ? juce::String ("messages: none switched on")
                            : "messages: " + on.joinIntoString (", ");
    }
}

HeadlessBridge::HeadlessBridge (Print printLine)
    : print (std::move (printLine))
{
}

HeadlessBridge::~HeadlessBridge()
{
    // Stopped before the members go, so no tick can reach a bridge that is being destroyed.
    stopTimer();
}

bool HeadlessBridge::start (const juce::File& settingsFile, const juce::File& presetsSearchStart,
                            const juce::File& programFolder)
{
    // Read as the window reads it; this program changes no setting.
    const auto contents = SettingsStore::readContents (settingsFile);
    // A reference into contents, which therefore has to live as long as stored is used.
    const auto& stored = contents.pairs;

    // Kept as the window keeps it, before anything can be written over it.
    if (contents.unreadable)
        print (SettingsMessages::unreadableLine (settingsFile, SettingsStore::keepUnreadable (settingsFile, contents)));

    if (! settingsFile.existsAsFile() || ! SettingsStore::shouldRestore (stored))
    {
        print ("no configuration in " + settingsFile.getFullPathName()
               + ": set the bridge up once in the window (Vantorel), or give a settings file with --settings FILE");
        // Leaves before the engine is configured and before the timer starts, so a failed start
        // reports nothing further.
        return false;
    }

    print ("settings: " + settingsFile.getFullPathName());

    auto values = SettingsStore::fromProperties (stored);
    // Repaired before the conversion, so the engine values are made from the repaired texts.
    EngineSettings::repairTexts (values);
    auto engineValues = EngineSettings::toBridgeValues (values);

    // As in the window: a key that does not parse leaves the quaternion without a
    // layout (there is no earlier valid one here), so it is not sent.
    if (! engineValues.quatKeyValid && engineValues.quatEnabled)
        print ("quatsKey \"" + values.quatsKey + "\" is not four components such as \""
               + EngineSettings::badKeyMessage + "\": no quaternion message is sent");

    if (! engineValues.inputKey.has_value())
        print ("inputKey \"" + values.inputKey + "\" cannot be read (" + InputKey::parse (values.inputKey).problem
               + "): the tracker's numbers are read as w, x, y, z");

    // The extra receivers as the window sends them: each from its preset over this
    // configuration.
    presets.load (presetsSearchStart, programFolder);
    // Needs the presets loaded just above, and has to come before apply, which passes the
    // receivers on with the rest.
    receiverPlans = Receivers::plan (values, engineValues, presets);
    engineValues.receivers = Receivers::outputsOf (receiverPlans);

    if (const auto leftOut = Receivers::describeLeftOut (Receivers::read (values.receivers)); leftOut.isNotEmpty())
        print ("receivers: " + leftOut);

    BridgeConfiguration::apply (bridge, engineValues);
    print (describeMessages (engineValues));

    // The input starts last, once the configuration is in place. A missing port name or source is
    // reported but does not fail the start: the timer still runs and start returns true.
    switch (EngineSettings::readInputSource (values.inputSource))
    {
        case EngineSettings::InputSource::osc:
            bridge.startOscInput();
            break;

        case EngineSettings::InputSource::serial:
            if (values.serialPortName.isNotEmpty())
                bridge.connectSerial (values.serialPortName, true);
            else
                print ("inputSource is \"serial\" but serialPortName is empty: no input");

            break;

        case EngineSettings::InputSource::none:
            print ("inputSource is \"" + values.inputSource
                   + "\": no input runs (set it to \"osc\", or to \"serial\" with serialPortName)");
            break;
    }

    // Counting from here puts the first rate line about five seconds after the start. The report
    // that follows shows the opening states at once, as the remembered lines are still empty.
    lastRateMs = juce::Time::getMillisecondCounterHiRes();
    report (false);
    startTimer (statusIntervalMs);
    return true;
}

void HeadlessBridge::timerCallback()
{
    const auto now = juce::Time::getMillisecondCounterHiRes();
    const auto rateDue = now - lastRateMs >= (double) rateIntervalMs;

    // Set to now rather than moved on by the interval: a tick at 5100 ms makes the next rate due
    // at 10100 ms, and a long stall is not followed by a burst of lines.
    if (rateDue)
        lastRateMs = now;

    report (rateDue);
}

void HeadlessBridge::report (bool withRate)
{
    // One snapshot serves all the lines of this report, so they describe the same moment.
    const auto status = bridge.getStatus();
    const auto input = StatusText::inputLine (status);
    const auto output = StatusText::outputLine (status);

    if (input != shownInput)
    {
        shownInput = input;
        print (input);
    }

    if (output != shownOutput)
    {
        shownOutput = output;
        print (output);
    }

    // Each extra receiver's row: the engine's words for one it sends to, else its plan's.
    const auto states = BridgeConfiguration::receiverStates (receiverPlans, status);
    // Counts through the engine's receivers, which are matched in order to the rows planned as
    // sending. With rows sending, not sending, sending, rows 1 and 3 take engine entries 0 and 1,
    // and row 2 shows its plan's text.
    size_t sent = 0;

    for (size_t i = 0; i < receiverPlans.size(); ++i)
    {
        const auto name = "receiver " + juce::String ((int) i + 1);
        const auto line = receiverPlans[i].use == Receivers::Use::sending && sent < status.receivers.size()
                              ? StatusText::receiverLine (status.receivers[sent++], name)
                              : name + ": " + states[i].text;

        // A row not shown before reads as an empty string here, and set appends it when the index
        // is past the end.
        if (shownReceivers[(int) i] != line)
        {
            shownReceivers.set ((int) i, line);
            print (line);
        }
    }

    // Without an input the rate is skipped, not put off: the caller has already restarted the
    // interval.
    if (withRate && status.input != EngineStatus::Input::none)
        print (StatusText::rateLine (status));
}

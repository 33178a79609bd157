#include "programs/headless/HeadlessBridge.h"

#include "logic/config/EngineSettings.h"
#include "engine/settings/SettingsFile.h"
#include "logic/config/SettingsStore.h"
#include "logic/output/MessageKinds.h"
#include "logic/config/TrackersFile.h"
#include "logic/input/SenderFilter.h"
#include "logic/status/CalibrationText.h"
#include "programs/headless/BridgeArguments.h"

namespace
{
    /** The first start's set-up in words: the preset (or why there is none), the
        destination and the input.
    */
    juce::String describeFirstStart (const ConfigValues& values, const PresetsFile& presets)
    {
        juce::String preset;

        if (presets.findPreset (PresetsFile::firstStartPreset) != nullptr)
        {
            for (const auto& entry : presets.getEntries())
                if (entry.id == PresetsFile::firstStartPreset)
                    preset = "preset " + juce::String (entry.id) + " (" + entry.name + ")";
        }
        else
        {
            preset = presets.getStatus() == PresetsFile::Status::loaded ? "no preset (presets.xml has no preset 1)"
                   : presets.getStatus() == PresetsFile::Status::unreadable ? "no preset (presets.xml cannot be read)"
                                                                          : "no preset (presets.xml is missing)";
        }

        const auto destination = values.portNumber.isNotEmpty() ? "sending to " + values.ipAddress + ":" + values.portNumber
                                                                : "host " + values.ipAddress + " and no port";

        const auto trackerPort = (int) EngineSettings::readNumber (values.trackerPort, ConfigFields::trackerPort);
        return preset + ", " + destination + ", OSC input on UDP port " + juce::String (trackerPort);
    }

    /** A setting's number as short as it reads: "60", "0.5", "0.007". */
    juce::String shortNumber (double value)
    {
        return ConfigFields::shortNumber (value);
    }

    juce::String rateLimitText (double sendsPerSecond)
    {
        return "rate limit " + shortNumber (sendsPerSecond) + "/s";
    }
}

HeadlessBridge::HeadlessBridge (Print printLine)
    : print (std::move (printLine))
{
}

HeadlessBridge::~HeadlessBridge()
{
    stopTimer();
}

const PresetsFile& HeadlessBridge::loadPresets (const juce::File& presetsSearchStart, const juce::File& programFolder)
{
    return session.loadPresets (presetsSearchStart, programFolder);
}

ConfigValues HeadlessBridge::loadSettings (const juce::File& settingsFile,
                                          const std::function<void (ConfigValues&)>& applyOptions)
{
    // Read as the window reads it, an unreadable file kept as the window keeps it.
    const auto stored = Session::readSettings (settingsFile);

    if (stored.kept.has_value())
        print (SettingsMessages::unreadableLine (settingsFile, *stored.kept));

    if (! stored.values.has_value())
    {
        // As the window's first start, but nothing is written unless asked for (--save).
        const auto& presets = session.getPresets();
        const auto firstStart = Session::firstStartValues (presets, EngineSettings::InputSource::osc);
        auto values = firstStart;

        if (applyOptions)
            applyOptions (values);

        // Said as it will run: a port or host given on the command line is the one named.
        print ((stored.fileExists ? "no configuration in " : "no settings file at ")
               + settingsFile.getFullPathName() + ": starting as on a first start"
               + (values == firstStart ? ": " : " with the options given: ") + describeFirstStart (values, presets));
        return values;
    }

    print ("settings: " + settingsFile.getFullPathName());
    auto values = *stored.values;

    if (applyOptions)
        applyOptions (values);

    return values;
}

juce::String HeadlessBridge::motionLine (const ConfigValues& values)
{
    const auto motion = EngineSettings::toMotionSettings (values);
    const auto rate = EngineSettings::readRateLimit (values.sendRateLimit);
    juce::StringArray on;

    if (motion.mounting.has_value())
        on.add ("mounting " + MountingCalibration::describe (*motion.mounting));

    if (motion.smoothingEnabled)
    {
        if (values.smoothing == SmoothingStrength::custom)
            on.add ("smoothing custom (cut-off " + shortNumber (motion.smoothing.minCutoffHz) + " Hz, beta "
                    + shortNumber (motion.smoothing.beta) + ")");
        else
            on.add ("smoothing " + ConfigFields::choiceName (ConfigFields::smoothing, (int) values.smoothing));
    }

    if (motion.drift.enabled)
        on.add ("drift pull " + shortNumber (motion.drift.windowDegrees) + " degrees / "
                + shortNumber (motion.drift.timeConstantSeconds) + " s");

    if (motion.predictionSeconds > 0.0)
        on.add ("prediction " + shortNumber (motion.predictionSeconds * 1000.0) + " ms");

    if (rate > 0.0)
        on.add (rateLimitText (rate));

    return "motion: " + (on.isEmpty() ? juce::String ("all off") : on.joinIntoString (", "));
}

void HeadlessBridge::start (const juce::File& settingsFile, const juce::File& presetsSearchStart,
                            const juce::File& programFolder)
{
    loadPresets (presetsSearchStart, programFolder);
    run (loadSettings (settingsFile));
}

void HeadlessBridge::printTrackers()
{
    const auto& trackers = session.getTrackers();

    // A missing or unreadable file says it in its one line; otherwise each entry skipped.
    print (trackers.describe());

    if (trackers.getStatus() == TrackersFile::Status::loaded)
        for (const auto& problem : trackers.getProblems())
            print (problem);
}

void HeadlessBridge::run (ConfigValues values)
{
    const auto applied = session.apply (values);

    // As in the window: a key that does not parse leaves the quaternion without a
    // layout (there is no earlier valid one here), so it is not sent.
    if (! applied.quatKeyValid && applied.engineValues.quatEnabled)
        print ("quatsKey \"" + values.quatsKey + "\" is not four components such as \""
               + EngineSettings::badKeyMessage + "\": no quaternion message is sent");

    // A hand-edited mounting that is not a rotation: said, as the keys are, not guessed at.
    if (applied.mountingUnreadable)
        print ("mountingRotation \"" + values.mountingRotation + "\" is not a rotation (four numbers w, x, y, z"
               " of unit length): no mounting is applied");

    if (! applied.inputKeyValid)
        print ("inputKey \"" + values.inputKey + "\" cannot be read (" + InputKey::parse (values.inputKey).problem
               + "): the tracker's numbers are read as w, x, y, z");

    // The senders the tracker port takes, once there is a list; an entry edited by hand
    // that cannot be read is said, and takes nobody.
    if (values.trackerFrom.trim().isNotEmpty())
    {
        const auto senders = SenderFilter::parse (values.trackerFrom);

        for (const auto& problem : senders.problems)
            print ("trackerFrom: " + problem + ": left out, it takes no sender");

        print ("trackerFrom: the tracker's datagrams are taken only from " + values.trackerFrom.trim()
               + "; others are counted as from elsewhere");
    }

    // The tracker's own form: what it reads, or, edited by hand, why it reads nothing.
    if (values.customTrackerAddress.trim().isNotEmpty())
    {
        if (applied.engineValues.customTrackerForm.has_value())
        {
            print ("custom tracker form: messages at " + values.customTrackerAddress.trim()
                   + " are read as the tracker's own form, before trackers.xml's");
        }
        else
        {
            print (EngineSettings::customTrackerProblem (values));
        }
    }

    if (const auto leftOut = Receivers::describeLeftOut (Receivers::read (values.receivers)); leftOut.isNotEmpty())
        print ("receivers: " + leftOut);

    print (MessageKinds::describe (applied.engineValues, applied.quatKeyValid));
    print (motionLine (values));
    printTrackers();

    if (const auto resumed = session.resumeInput(); resumed.problem.isNotEmpty())
        print (resumed.problem);

    lastRateMs = juce::Time::getMillisecondCounterHiRes();
    engine.poll();
    report (false);
    startTimer (statusIntervalMs);
}

void HeadlessBridge::calibrate (CalibrationDone done)
{
    calibrationDone = std::move (done);
    session.startCalibration();
    followCalibration();
}

juce::Result HeadlessBridge::saveMounting (const juce::File& settingsFile, const Quaternion& rotation) const
{
    // Read again, not the running values: options without --save stay this run's.
    return Session::rewriteSettings (settingsFile, Session::firstStartValues (session.getPresets(), EngineSettings::InputSource::osc),
                                     [&rotation] (ConfigValues& values)
                                     {
                                         values.mountingRotation = EngineSettings::mountingText (rotation);
                                     });
}

void HeadlessBridge::followCalibration()
{
    const auto news = session.followCalibration();

    if (news.startedElsewhere)
        print ("calibration: started by /bridge/calibrate on the tracker port");

    if (! news.stepChanged)
        return;

    print ("calibration: " + CalibrationText::stepLine (news.state));

    if (news.state.step != CalibrationSteps::Step::finished)
        return;

    const auto& result = news.state.result;
    session.cancelCalibration();

    if (calibrationDone != nullptr)
    {
        const auto done = std::move (calibrationDone);
        calibrationDone = nullptr;
        done (result);
    }
    else if (result.ok)
    {
        // No one here can look at it and say no: a wrong mounting must never be stored unseen.
        print ("calibration: not kept: run --calibrate to keep a mounting");
    }
}

void HeadlessBridge::timerCallback()
{
    const auto now = juce::Time::getMillisecondCounterHiRes();
    const auto rateDue = now - lastRateMs >= (double) rateIntervalMs;

    if (rateDue)
        lastRateMs = now;

    followPresets (now);

    // The engine's periodic work, once a tick; the report then only reads its status.
    engine.poll();
    report (rateDue);
    followCalibration();
}

void HeadlessBridge::followPresets (double now)
{
    if (session.reloadTrackersWhenDue (now))
    {
        print ("trackers: trackers.xml changed, read again");
        printTrackers();
    }

    if (! session.reloadPresetsWhenDue (now))
        return;

    // As the window does: each receiver row is planned again from the presets now,
    // and the report that follows tells the rows that changed.
    session.applyAgain();

    const auto& presets = session.getPresets();

    switch (presets.getStatus())
    {
        case PresetsFile::Status::loaded:
            print ("presets: " + presets.getFile().getFullPathName() + " changed, read again");
            break;

        case PresetsFile::Status::unreadable:
            print ("presets: " + presets.getFile().getFullPathName() + " changed and cannot be read: no presets");
            break;

        case PresetsFile::Status::missing:
            print ("presets: presets.xml is gone: no presets");
            break;
    }
}

void HeadlessBridge::report (bool withRate)
{
    const auto status = engine.getStatus();
    auto input = StatusText::inputLine (status);
    const auto output = StatusText::outputLine (status);
    const auto portHeld = status.input == EngineStatus::Input::osc && status.osc == EngineStatus::OscInput::portInUse;

    if (portHeld)
        input << "; trying again every " << juce::String (TrackingEngine::portRetryIntervalMs / 1000) << " s";

    if (input != shownInput)
    {
        shownInput = input;

        // Got the port after waiting for it: said once, in place of the usual line.
        if (waitingForPort && status.input == EngineStatus::Input::osc && status.osc == EngineStatus::OscInput::listening)
            print ("input: OSC, has UDP port " + StatusText::trackerPort (status) + " now, listening for /bridge/quat");
        else
            print (input);
    }

    waitingForPort = portHeld;

    if (output != shownOutput)
    {
        shownOutput = output;
        print (output);
    }

    // Each extra receiver's row: the engine's words for one it sends to, else its plan's.
    const auto& receiverPlans = session.getRunner().getReceiverPlans();
    const auto states = session.getRunner().receiverStates (status);
    size_t sent = 0;

    for (size_t i = 0; i < receiverPlans.size(); ++i)
    {
        const auto name = "receiver " + juce::String ((int) i + 1);
        const auto sending = receiverPlans[i].use == Receivers::Use::sending;
        auto line = sending && sent < status.receivers.size()
                        ? StatusText::receiverLine (status.receivers[sent++], name)
                        : name + ": " + states[i].text;

        if (sending && receiverPlans[i].output.maxRate > 0.0)
            line << "; " << rateLimitText (receiverPlans[i].output.maxRate);

        if (shownReceivers[(int) i] != line)
        {
            shownReceivers.set ((int) i, line);
            print (line);
        }
    }

    if (withRate && status.input != EngineStatus::Input::none)
        print (StatusText::rateLine (status));
}

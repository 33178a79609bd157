#pragma once

#include "logic/config/ConfigValues.h"
#include "logic/config/PresetsFile.h"
#include "logic/config/Receivers.h"
#include "logic/config/SettingsStore.h"
#include "engine/session/Session.h"

#include <functional>
#include <optional>

/**
    The bridge without a window, for a machine with no display (a Raspberry Pi, a
    studio rack): the same engine and the same settings file as the window. It
    resumes the input the file names (without a file, a first start's, listening
    for OSC) and reports in text lines: the motion stages in force, one line for
    each change of the input's, the output's or an extra receiver's state, each
    step of a mounting calibration, and the rate every few seconds. Receivers with
    a preset take it from presets.xml, found and followed as the window does. What
    it does is the Session's; the bridge only puts it in words.

    A calibration started by "/bridge/calibrate" on the tracker port is followed
    step by step and its result printed, but never kept: a mounting is stored only
    where someone can see and refuse it (--calibrate, the Options window).

    Everything here runs on the message thread.
*/
class HeadlessBridge  : private juce::Timer
{
public:
    /** Receives each report line, without a line end. */
    using Print = std::function<void (const juce::String& line)>;

    /** How often the engine's state is looked at, and how often the rate is reported. */
    static constexpr int statusIntervalMs = 250;
    static constexpr int rateIntervalMs = 5000;

    /** [message thread] */
    explicit HeadlessBridge (Print print);

    /** [message thread] Stops the input and the output. */
    ~HeadlessBridge() override;

    /** [message thread] Finds and reads presets.xml as the window does: from the
        working folder up, then where the program is. Once running, the file is
        followed as the window follows it: looked at once a second, read again when
        it changed on disk (or appeared, or went), said in one line, and the
        configuration applied again with it, so a receiver whose preset came back
        sends again (and one whose preset went stops) and its line says so.
    */
    const PresetsFile& loadPresets (const juce::File& presetsSearchStart = juce::File::getCurrentWorkingDirectory(),
                                    const juce::File& programFolder = SettingsStore::executableFolder());

    /** [message thread] The configuration to run: the settings file's, or, when it
        holds none (missing, unreadable, or marked not to be used), a first start's
        (Session::firstStartValues, listening for OSC), said in one line. Writes nothing.
        The options given on the command line are applied over it before that line
        is made, so a first start's line names the ports the bridge will use.
    */
    ConfigValues loadSettings (const juce::File& settingsFile,
                               const std::function<void (ConfigValues&)>& applyOptions = {});

    /** [message thread] Hands the configuration to the engine, resumes the input it
        names and starts reporting. While UDP 8888 is held by another program, the
        engine tries again for it (TrackingEngine::portRetryIntervalMs).
    */
    void run (ConfigValues values);

    /** [message thread] loadPresets, loadSettings and run in turn. */
    void start (const juce::File& settingsFile,
                const juce::File& presetsSearchStart = juce::File::getCurrentWorkingDirectory(),
                const juce::File& programFolder = SettingsStore::executableFolder());

    /** What a calibration came to: the mounting, or the reason there is none. */
    using CalibrationDone = std::function<void (const MountingCalibration::Result&)>;

    /** [message thread] Starts the mounting calibration on the running input. Its
        steps and its result are printed as they come ("calibration: Look straight
        ahead and hold still", ...); at the end the calibration is ended and done is
        called once with the result, which nothing has stored.
    */
    void calibrate (CalibrationDone done);

    /** [message thread] Writes rotation as mountingRotation into the settings file,
        the rest of the configuration as the file holds it (a first start's when it
        holds none), as the window would save it. Fails with the reason, writing
        nothing, when the file cannot be written, or cannot be read and no copy of it
        could be kept.
    */
    juce::Result saveMounting (const juce::File& settingsFile, const Quaternion& rotation) const;

    /** [any thread] The motion stages values ask for, in one line: "motion: mounting
        sensor turned ..., smoothing medium, drift pull 15 degrees / 60 s, rate limit
        60/s", naming only those in force, or "motion: all off".
    */
    static juce::String motionLine (const ConfigValues& values);

    /** [message thread] The engine, for tests that stand in for its host lookup. */
    TrackingEngine& getEngine() noexcept   { return session.getEngine(); }

private:
    void timerCallback() override;
    void report (bool withRate);
    void followCalibration();
    void followPresets (double now);
    void printTrackers();

    Print print;
    // The presets, the configuration run, the engine and the calibration followed.
    Session session;
    TrackingEngine& engine { session.getEngine() };
    juce::String shownInput, shownOutput;
    juce::StringArray shownReceivers;
    double lastRateMs = 0.0;
    bool waitingForPort = false;   // the port-in-use line was shown; the next listening is news

    CalibrationDone calibrationDone;   // set while a --calibrate waits for its result

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeadlessBridge)
};

#include "engine/session/Session.h"

#include "logic/config/EngineSettings.h"

const PresetsFile& Session::loadPresets (const juce::File& presetsSearchStart, const juce::File& programFolder)
{
    presets.load (presetsSearchStart, programFolder);
    presetsPlaces.emplace (presetsSearchStart, programFolder);

    // The apps' forms are kept beside the presets, found the same way.
    trackers.load (presetsSearchStart, programFolder);
    engine.setTrackerForms (trackers.getForms());
    return presets;
}

bool Session::reloadPresetsWhenDue (double nowMs)
{
    return presetsPlaces.has_value() && presets.reloadWhenDue (nowMs, presetsPlaces->first, presetsPlaces->second);
}

bool Session::reloadTrackersWhenDue (double nowMs)
{
    if (! presetsPlaces.has_value() || ! trackers.reloadWhenDue (nowMs, presetsPlaces->first, presetsPlaces->second))
        return false;

    engine.setTrackerForms (trackers.getForms());
    return true;
}

SettingsFile& Session::openSettingsFile (const juce::File& file, int millisecondsBeforeSaving)
{
    settingsFile = std::make_unique<SettingsFile> (file, millisecondsBeforeSaving);
    return *settingsFile;
}

void Session::keepInSettingsFile (const ConfigValues& values)
{
    if (settingsFile == nullptr)
        return;

    const auto stored = SettingsStore::toProperties (values);
    const auto& keys = stored.getAllKeys();
    const auto& texts = stored.getAllValues();

    for (int i = 0; i < keys.size(); ++i)
        settingsFile->setValue (keys[i], texts[i]);
}

ConfigValues Session::firstStartValues (const PresetsFile& presets, EngineSettings::InputSource input,
                                        ConfigValues values)
{
    presets.applyFirstStart (values);

    if (input != EngineSettings::InputSource::none)
        values.inputSource = EngineSettings::inputSourceText (input);

    return values;
}

int Session::firstStartTrackerPort()
{
    const auto first = firstStartValues (PresetsFile(), EngineSettings::InputSource::osc);
    return (int) EngineSettings::readNumber (first.trackerPort, ConfigFields::trackerPort);
}

Session::StoredSettings Session::readSettings (const juce::File& settingsFile)
{
    StoredSettings stored;
    const auto contents = SettingsStore::readContents (settingsFile);

    // Kept before anything can be written over it.
    if (contents.unreadable)
        stored.kept = SettingsStore::keepUnreadable (settingsFile, contents);

    stored.fileExists = settingsFile.existsAsFile();

    if (stored.fileExists && SettingsStore::shouldRestore (contents.pairs))
        stored.values = SettingsStore::fromProperties (contents.pairs);

    return stored;
}

juce::Result Session::rewriteSettings (const juce::File& settingsFile, const ConfigValues& firstStart,
                                       const std::function<void (ConfigValues&)>& change)
{
    const auto contents = SettingsStore::readContents (settingsFile);

    if (contents.unreadable && SettingsStore::keepUnreadable (settingsFile, contents).copy == juce::File())
        return juce::Result::fail (settingsFile.getFullPathName()
                                   + " cannot be read and no copy of it could be kept; it is left as it is");

    auto values = SettingsStore::shouldRestore (contents.pairs) ? SettingsStore::fromProperties (contents.pairs)
                                                                : firstStart;
    change (values);
    EngineSettings::repairTexts (values);
    return SettingsStore::writeFile (settingsFile, SettingsStore::toProperties (values));
}

ConfigurationRunner::Applied Session::apply (ConfigValues& values)
{
    const auto applied = runner.apply (values, presets);
    running = values;
    noteQuatKey (values, applied);
    return applied;
}

ConfigurationRunner::Applied Session::applyAgain()
{
    return runner.apply (running, presets);
}

ConfigurationRunner::Resumed Session::resumeInput()
{
    const auto resumed = runner.resumeInput (running);

    // A serial port is the input once it is asked for (opening, open or waited for).
    if (resumed.source == EngineSettings::InputSource::osc
        || (resumed.source == EngineSettings::InputSource::serial && resumed.serialEngaged)
        || (resumed.source == EngineSettings::InputSource::midi && resumed.midiEngaged))
        inputSource = resumed.source;

    return resumed;
}

void Session::startOscInput()
{
    engine.startOscInput();
    inputSource = EngineSettings::InputSource::osc;
}

void Session::stopOscInput()
{
    engine.stopOscInput();

    if (inputSource == EngineSettings::InputSource::osc)
        inputSource = EngineSettings::InputSource::none;
}

void Session::serialInputEngaged()
{
    inputSource = EngineSettings::InputSource::serial;
}

void Session::closeSerialInput()
{
    engine.disconnectSerial();
    serialInputRefused();
}

void Session::serialInputRefused()
{
    if (inputSource == EngineSettings::InputSource::serial)
        inputSource = EngineSettings::InputSource::none;
}

bool Session::connectMidiInput (const juce::String& deviceName)
{
    engine.connectMidi (deviceName, false);

    if (engine.isMidiEngaged())
    {
        inputSource = EngineSettings::InputSource::midi;
        return true;
    }

    // The refusal stays in the engine's status, for the front end to show.
    if (inputSource == EngineSettings::InputSource::midi)
        inputSource = EngineSettings::InputSource::none;

    return false;
}

void Session::closeMidiInput()
{
    engine.disconnectMidi();

    if (inputSource == EngineSettings::InputSource::midi)
        inputSource = EngineSettings::InputSource::none;
}

void Session::startCalibration()
{
    ownCalibrationStart = true;
    engine.startCalibration();
}

void Session::cancelCalibration()
{
    engine.cancelCalibration();
}

Session::CalibrationNews Session::followCalibration()
{
    CalibrationNews news;
    news.state = engine.getCalibration();

    if (news.state.startCount != seenCalibrationStarts)
    {
        seenCalibrationStarts = news.state.startCount;
        shownCalibrationStep.reset();
        news.started = true;
        news.startedElsewhere = ! ownCalibrationStart;
        ownCalibrationStart = false;
    }

    if (news.state.active && shownCalibrationStep != news.state.step)
    {
        shownCalibrationStep = news.state.step;
        news.stepChanged = true;
    }

    return news;
}

void Session::noteQuatKey (const ConfigValues& values, const ConfigurationRunner::Applied& applied)
{
    // With a bad key the switch and the address still apply, and the last valid layout
    // serves; the alert is for the edit that made it bad, not every later change.
    quatKeyBad = ! applied.quatKeyValid;
    badKeyAlertDue = quatKeyAlert.shouldAlert (values.quatsKey, applied.quatKeyValid);
}

int Session::portItemFor (const juce::String& name, const juce::StringArray& listedNames) const
{
    auto listed = listedNames.indexOf (name);

    if (listed < 0)
        listed = engine.findListedPort (name);

    return juce::isPositiveAndBelow (listed, listedNames.size()) ? listed + 1 : 0;
}

#include "window/main/MainComponent.h"
#include "logic/config/EngineSettings.h"
#include "logic/config/PresetsFile.h"
#include "logic/config/SettingsStore.h"

#include <type_traits>

juce::File MainComponent::defaultSettingsFolder()
{
    return SettingsStore::defaultFolder();
}

void MainComponent::applyConfiguration()
{
    ++configurationRuns;
    // The controls only show the state: a user's edit is in it already.
    auto values = state.get();

    // The port is kept by its name, which does not move when another device comes first.
    // A MIDI device is kept by its own name when it is connected (rememberInput).
    if (const auto listed = inputPanel.getListedPortShown(); listed.isNotEmpty() && Session::midiDeviceOf (listed).isEmpty())
        values.serialPortName = listed;

    // A change supersedes the note about a refused edit.
    if (outputNote.text.isNotEmpty())
    {
        outputNote = {};
        outputPanel.repaint (outputPanel.titleBar);
    }

    inputNote = {};

    // With a bad key the switch and the address still apply, as the button and the
    // file show them, and the last valid layout serves. An input key that does not
    // parse leaves the last valid one in force; the Options window shows why, in place.
    session.apply (values);
    applied = values;

    // The footer says what of the applied configuration does not read (a hand-edited form).
    footer.repaint (footer.textArea);

    // Repaired texts and the port's name are shown (and kept) as applied.
    state.set (values);

    // Once for the edit that made the key bad, not at every later change or start;
    // while it stays bad the output bar says so.
    if (session.isBadKeyAlertDue())
    {
        // Asynchronous: the rest of the configuration still goes through.
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::NoIcon,
                                                EngineSettings::badKeyTitle,
                                                EngineSettings::badKeyMessage,
                                                "OK");
    }

    saveSettings();
}

void MainComponent::loadSettings()
{
    auto& settingsFile = session.openSettingsFile (SettingsStore::fileIn (settingsFolder),
                                                   SettingsStore::millisecondsBeforeSaving);
    settingsFile.onStateChange = [this] { footer.repaint (footer.textArea); };
    const auto stored = settingsFile.getAllProperties();

    if (! SettingsStore::shouldRestore (stored))
    {
        state.set (Session::firstStartValues (session.getPresets(), EngineSettings::InputSource::none, state.get()));
        applyConfiguration();
        return;
    }

    state.set (SettingsStore::fromProperties (stored));

    // A port kept by name is chosen by name: its place in the list may have changed.
    // Older files only know the place.
    if (const auto name = state.get().serialPortName; name.isNotEmpty())
        state.setField (ConfigFields::portChoice, session.portItemFor (name, inputPanel.getPortNames()));

    applyConfiguration();
}

void MainComponent::saveSettings()
{
    // An unchanged value leaves the file alone; any change restarts the delayed write.
    session.keepInSettingsFile (state.get());
}

bool MainComponent::loadPresetsFile()
{
    return session.loadPresets (presetsSearchStart, programFolder).getStatus() != PresetsFile::Status::missing;
}

void MainComponent::reloadPresetsIfChanged()
{
    // Once a second: a few file lookups. The apps' forms go to the engine as they change.
    if (session.reloadTrackersWhenDue (juce::Time::getMillisecondCounterHiRes()))
        footer.repaint (footer.textArea);

    if (! session.reloadPresetsWhenDue (juce::Time::getMillisecondCounterHiRes()))
        return;

    // The preset picked stays shown while the file still has it.
    showPresets();

    if (optionsWindow != nullptr)
        optionsWindow->getOptions().setPresets (session.getPresets().getEntries());

    // A receiver row whose preset came back sends again (one whose preset went stops).
    applyConfiguration();
}

void MainComponent::rangeFieldEdited (const FieldSpec& row, const juce::String& typed)
{
    const auto problem = EngineSettings::checkRangeBound (typed);

    if (problem == EngineSettings::BoundProblem::none)
    {
        applyConfiguration();
        return;
    }

    // Refused: the field returns to its value as last applied (its control follows),
    // and the output bar says why.
    applied.forEachField ([this, &row] (const FieldSpec& f, const auto& value)
    {
        if (&f == &row)
            state.setField (f, value);
    });

    outputNote = { EngineSettings::rangeFieldWords (row) + " kept: " + EngineSettings::describe (problem),
                   StatusText::Tone::attention };
    outputNoteUntil = juce::Time::getMillisecondCounter() + outputNoteMs;
    updateStatus();
}

void MainComponent::showPresets()
{
    outputPanel.showPresets (session.getPresets().getEntries(), session.getPresets().getPlaceholderText());
}

void MainComponent::applyPreset (int presetId)
{
    auto values = state.get();

    if (session.getPresets().applyTo (presetId, values))
        state.set (values);

    applyConfiguration();
}

#include "app/QuitSignalWatcher.h"
#include "config/EngineSettings.h"
#include "config/SettingsFile.h"
#include "config/SettingsStore.h"
#include "headless/BridgeArguments.h"
#include "headless/HeadlessBridge.h"

#include <iostream>

// vantorel-bridge: the bridge without a window. No display server is needed: the
// program uses the message loop of juce_events and nothing of JUCE's GUI.

namespace
{
    void listPresets (const PresetsFile& presets)
    {
        switch (presets.getStatus())
        {
            case PresetsFile::Status::missing:
                std::cout << "presets.xml not found (looked in the working folder, in \"Resources\" folders there"
                             " and above, and where the program is)" << std::endl;
                return;

            case PresetsFile::Status::unreadable:
                std::cout << "presets.xml cannot be read: " << presets.getFile().getFullPathName() << std::endl;
                return;

            case PresetsFile::Status::loaded:
                break;
        }

        std::cout << "presets in " << presets.getFile().getFullPathName() << " (ID, name):" << std::endl;

        for (const auto& entry : presets.getEntries())
            std::cout << juce::String (entry.id).paddedLeft (' ', 3) << "  " << entry.name << std::endl;
    }

    void listPorts (Bridge& bridge)
    {
        // The name --input serial:NAME takes, and beside it the device's name where
        // the system gives one.
        const auto names = bridge.getPortNames();
        const auto labels = bridge.getPortLabels();

        if (names.isEmpty())
            std::cout << "no serial ports found" << std::endl;

        for (int i = 0; i < names.size(); ++i)
        {
            std::cout << names[i];

            if (labels[i].isNotEmpty() && labels[i] != names[i])
                std::cout << "   " << labels[i];

            std::cout << std::endl;
        }
    }

    // An existing file that reads as nothing is someone's lost work, not a blank page:
    // true when an unreadable file at file has no copy beside it (loading the
    // settings has made one when it could), so writing would lose it.
    bool wouldLoseUnreadable (const juce::File& file)
    {
        const auto contents = SettingsStore::readContents (file);
        return contents.unreadable && SettingsStore::keepUnreadable (file, contents).copy == juce::File();
    }
}

int main (int argc, char* argv[])
{
    juce::StringArray arguments;

    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    // A message loop for the engine's timers and the signal pipe; it opens no display.
    const juce::ScopedJuceInitialiser_GUI messageLoop;

    HeadlessBridge bridge ([] (const juce::String& line) { std::cout << line << std::endl; });

    // The presets first: --preset may name one.
    const auto& presets = bridge.loadPresets();
    const auto defaultSettings = SettingsStore::fileIn (SettingsStore::defaultFolder());
    const auto result = BridgeArguments::parse (arguments, presets.getEntries());

    if (! result.ok())
    {
        std::cerr << "vantorel-bridge: " << result.error << "\n"
                  << "vantorel-bridge --help lists the options." << std::endl;
        return 2;
    }

    const auto& parsed = result.parsed;

    if (parsed.help)
    {
        std::cout << BridgeArguments::usage (defaultSettings.getFullPathName());
        return 0;
    }

    if (parsed.onlyLists())
    {
        if (parsed.listPresets)
            listPresets (presets);

        if (parsed.listPorts)
            listPorts (bridge.getBridge());

        return 0;
    }

    const auto settingsFile = parsed.settingsPath.isEmpty()
                                  ? defaultSettings
                                  : juce::File::getCurrentWorkingDirectory().getChildFile (parsed.settingsPath);

    auto values = bridge.loadSettings (settingsFile);
    BridgeArguments::applyTo (parsed, presets, values);

    if (parsed.save)
    {
        // Saved as the window saves: repaired, every key, the marker on.
        EngineSettings::repairTexts (values);

        if (wouldLoseUnreadable (settingsFile))
        {
            std::cerr << "vantorel-bridge: " << settingsFile.getFullPathName()
                      << " cannot be read and no copy of it could be kept; it is left as it is and nothing is saved"
                      << std::endl;
            return 1;
        }

        if (const auto written = SettingsStore::writeFile (settingsFile, SettingsStore::toProperties (values));
            written.failed())
        {
            std::cerr << "vantorel-bridge: " << SettingsMessages::notSaved (written.getErrorMessage()) << " ("
                      << settingsFile.getFullPathName() << ")" << std::endl;
            return 1;
        }

        std::cout << "settings saved to " << settingsFile.getFullPathName() << std::endl;
    }

    bridge.run (values);

    // Ctrl+C in a terminal, or a service manager's stop: leave the loop and close
    // the ports on the way out.
    const QuitSignalWatcher quitSignals ([] { juce::MessageManager::getInstance()->stopDispatchLoop(); });
    juce::MessageManager::getInstance()->runDispatchLoop();

    std::cout << "stopped" << std::endl;
    return 0;
}

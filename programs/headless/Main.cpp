#include "engine/midi/SystemMidiDevices.h"
#include "engine/system/QuitSignalWatcher.h"
#include "logic/config/DataFilePlaces.h"
#include "logic/config/EngineSettings.h"
#include "engine/settings/SettingsFile.h"
#include "logic/config/SettingsStore.h"
#include "programs/headless/BridgeArguments.h"
#include "programs/headless/HeadlessBridge.h"

#include <iostream>
#include <optional>

#if ! JUCE_WINDOWS
 #include <cerrno>
 #include <fcntl.h>
 #include <unistd.h>
#endif

// vantorel-bridge: the bridge without a window. No display server is needed: the
// program uses the message loop of juce_events and nothing of JUCE's GUI.

namespace
{
    void listPresets (const PresetsFile& presets)
    {
        switch (presets.getStatus())
        {
            case PresetsFile::Status::missing:
                std::cout << "presets.xml not found (looked in the settings file's folder given with --settings,"
                             " else the working folder, in \"Resources\" folders there and above, and where the"
                             " program is)" << std::endl;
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

    void listPorts (TrackingEngine& bridge)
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

        // As --input takes them.
        const auto midi = bridge.getMidiDeviceNames();

        if (midi.isEmpty())
            std::cout << "no MIDI devices" << std::endl;

        for (const auto& name : midi)
            std::cout << Session::midiEntry (name) << std::endl;
    }

    /** One line of standard input, read without holding up the message loop, so that
        Ctrl+C or SIGTERM still stops the program while it waits for an answer.
        Whether stdin is a terminal, a pipe or a file, the line is read the same way;
        its end without a line gives none. [message thread]
    */
    class ConsoleLine
    {
    public:
        using Answer = std::function<void (std::optional<juce::String>)>;

        explicit ConsoleLine (Answer onAnswer)
            : answer (std::move (onAnswer))
        {
           #if JUCE_WINDOWS
            // No signals to hear on Windows (Ctrl+C ends the program there): read it here.
            std::string line;
            const auto got = static_cast<bool> (std::getline (std::cin, line));
            deliver (got ? std::optional<juce::String> (juce::String::fromUTF8 (line.c_str())) : std::nullopt);
           #else
            // A closed stdin would never be called back: it has no answer.
            if (::fcntl (0, F_GETFD) == -1)
            {
                deliver (std::nullopt);
                return;
            }

            juce::LinuxEventLoop::registerFdCallback (0, [this] (int) { readSome(); });
            registered = true;
           #endif
        }

        ~ConsoleLine()   { stopReading(); }

    private:
       #if ! JUCE_WINDOWS
        void readSome()
        {
            char buffer[256];
            const auto got = ::read (0, buffer, sizeof (buffer));

            if (got < 0 && (errno == EINTR || errno == EAGAIN))
                return;

            if (got > 0)
                pending.append (buffer, (size_t) got);

            const auto end = pending.find ('\n');

            if (end != std::string::npos)
                deliver (juce::String::fromUTF8 (pending.substr (0, end).c_str()));
            else if (got <= 0)
                deliver (pending.empty() ? std::nullopt : std::optional<juce::String> (juce::String::fromUTF8 (pending.c_str())));
        }
       #endif

        void stopReading()
        {
           #if ! JUCE_WINDOWS
            if (registered)
                juce::LinuxEventLoop::unregisterFdCallback (0);
           #endif

            registered = false;
        }

        void deliver (std::optional<juce::String> line)
        {
            stopReading();

            // Called after this call returns, so the answer may end the reader.
            juce::MessageManager::callAsync ([handle = answer, line] { handle (line); });
        }

        Answer answer;
        std::string pending;
        bool registered = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConsoleLine)
    };

    bool isYes (const std::optional<juce::String>& answer)
    {
        return answer.has_value() && (answer->trim().equalsIgnoreCase ("y") || answer->trim().equalsIgnoreCase ("yes"));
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
    bridge.getEngine().setMidiDevices (SystemMidiDevices::make());

    // The presets first: --preset may name one. Beside the settings file given, so
    // bridges side by side, each with its own file, do not depend on where each was
    // started (a service manager starts them in "/").
    const auto workingFolder = juce::File::getCurrentWorkingDirectory();
    const auto& presets = bridge.loadPresets (DataFilePlaces::searchStart (DataFilePlaces::settingsFileIn (arguments, workingFolder),
                                                                           workingFolder));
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
            listPorts (bridge.getEngine());

        return 0;
    }

    const auto settingsFile = parsed.settingsPath.isEmpty()
                                  ? defaultSettings
                                  : workingFolder.getChildFile (parsed.settingsPath);

    // Ctrl+C in a terminal, or a service manager's stop: leave the loop and close
    // the ports on the way out. Watched from here on, before anything is saved or
    // printed, so a stop asked for as soon as a line appears is never the default
    // handler's (exit 130): the loop takes it as soon as it runs.
    const auto stop = [] { juce::MessageManager::getInstance()->stopDispatchLoop(); };
    const QuitSignalWatcher quitSignals (stop);

    auto values = bridge.loadSettings (settingsFile, [&] (ConfigValues& loaded)
    {
        BridgeArguments::applyTo (parsed, presets, loaded);
    });

    // The calibration is made of the tracker's samples: without an input it would wait forever.
    if (const auto source = EngineSettings::readInputSource (values.inputSource);
        parsed.calibrate && (source == EngineSettings::InputSource::none
                             || (source == EngineSettings::InputSource::serial && values.serialPortName.isEmpty())
                             || (source == EngineSettings::InputSource::midi && values.midiDeviceName.isEmpty())))
    {
        std::cerr << "vantorel-bridge: --calibrate needs the tracker's input, and the settings name none:"
                     " give --input osc, --input serial:NAME or --input midi:NAME" << std::endl;
        return 2;
    }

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

    // --calibrate: the steps as they come, then the mounting kept only on a "y".
    std::optional<int> calibrationExit;
    std::unique_ptr<ConsoleLine> answer;

    if (parsed.calibrate)
    {
        bridge.calibrate ([&] (const MountingCalibration::Result& found)
        {
            if (! found.ok)
            {
                std::cout << "calibration: nothing is saved; run --calibrate again" << std::endl;
                calibrationExit = 3;
                stop();
                return;
            }

            std::cout << "calibration: keep this mounting? (y/n)" << std::endl;

            answer = std::make_unique<ConsoleLine> ([&, rotation = found.rotation] (std::optional<juce::String> line)
            {
                if (! isYes (line))
                {
                    std::cout << "calibration: not kept; nothing is saved" << std::endl;
                    calibrationExit = 3;
                }
                else if (const auto saved = bridge.saveMounting (settingsFile, rotation); saved.failed())
                {
                    std::cerr << "vantorel-bridge: " << SettingsMessages::notSaved (saved.getErrorMessage()) << " ("
                              << settingsFile.getFullPathName() << ")" << std::endl;
                    calibrationExit = 1;
                }
                else
                {
                    std::cout << "mounting saved to " << settingsFile.getFullPathName() << std::endl;
                    calibrationExit = 0;
                }

                stop();
            });
        });
    }

    juce::MessageManager::getInstance()->runDispatchLoop();

    if (calibrationExit.has_value())
        return *calibrationExit;

    if (parsed.calibrate)
    {
        std::cout << "stopped before the calibration ended: nothing is saved" << std::endl;
        return 3;
    }

    std::cout << "stopped" << std::endl;
    return 0;
}

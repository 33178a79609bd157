#include "app/QuitSignalWatcher.h"
#include "config/SettingsStore.h"
#include "headless/HeadlessBridge.h"

#include <iostream>

// vantorel-bridge: the bridge without a window. No display server is needed: the
// program uses the message loop of juce_events and nothing of JUCE's GUI.

namespace
{
    void printUsage (std::ostream& out)
    {
        out << "Usage: vantorel-bridge [--settings FILE]\n"
               "\n"
               "Runs the head-tracker bridge without a window, with the configuration the\n"
               "Vantorel window saved, and resumes the input saved there (inputSource:\n"
               "\"osc\" listens on UDP 8888, \"serial\" opens serialPortName and waits for it).\n"
               "Prints a line for each change of the input's or the output's state and the\n"
               "rate every few seconds. Ctrl+C or SIGTERM stops it.\n"
               "\n"
               "  --settings FILE   the settings file to use; by default "
            << SettingsStore::fileName << "\n"
               "                    where the window keeps it ("
            << SettingsStore::defaultFolder().getFullPathName() << ")\n";
    }
}

int main (int argc, char* argv[])
{
    const juce::ArgumentList arguments (argc, argv);

    if (arguments.containsOption ("--help|-h"))
    {
        printUsage (std::cout);
        return 0;
    }

    auto settingsFile = SettingsStore::fileIn (SettingsStore::defaultFolder());

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];

        if (argument.isLongOption ("settings") && argument.text.containsChar ('='))
        {
            settingsFile = juce::File::getCurrentWorkingDirectory().getChildFile (argument.getLongOptionValue());
        }
        else if (argument.isLongOption ("settings") && i + 1 < arguments.size())
        {
            settingsFile = juce::File::getCurrentWorkingDirectory().getChildFile (arguments[++i].text);
        }
        else
        {
            std::cerr << "vantorel-bridge: unknown argument " << argument.text << "\n\n";
            printUsage (std::cerr);
            return 2;
        }
    }

    // A message loop for the engine's timers and the signal pipe; it opens no display.
    const juce::ScopedJuceInitialiser_GUI messageLoop;

    HeadlessBridge bridge ([] (const juce::String& line) { std::cout << line << std::endl; });

    if (! bridge.start (settingsFile))
        return 2;

    // Ctrl+C in a terminal, or a service manager's stop: leave the loop and close
    // the ports on the way out.
    const QuitSignalWatcher quitSignals ([] { juce::MessageManager::getInstance()->stopDispatchLoop(); });
    juce::MessageManager::getInstance()->runDispatchLoop();

    std::cout << "stopped" << std::endl;
    return 0;
}

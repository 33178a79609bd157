#include "engine/midi/SystemMidiDevices.h"
#include "engine/session/Session.h"
#include "engine/system/QuitSignalWatcher.h"
#include "window/main/MainComponent.h"

#include <iostream>

/** The application object: creates the one window and turns close into quit. */
class VantorelApplication : public juce::JUCEApplication
{
public:
    VantorelApplication() = default;

    const juce::String getApplicationName() override { return "Vantorel"; }
    const juce::String getApplicationVersion() override { return JUCE_APPLICATION_VERSION_STRING; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String&) override
    {
        // Without a display server JUCE finds no screen, and placing the window
        // would crash; say what to do instead.
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        {
            std::cerr << noDisplayMessage() << std::endl;
            setApplicationReturnValue (2);
            quit();
            return;
        }

        // Ctrl+C and a service manager's stop take the close button's way out.
        quitSignals = std::make_unique<QuitSignalWatcher> ([this] { systemRequestedQuit(); });
        mainWindow = std::make_unique<MainWindow> (getApplicationName());
    }

    static juce::String noDisplayMessage()
    {
        const auto headless = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                                  .getSiblingFile ("vantorel-bridge");

        return "Vantorel: no display found (DISPLAY is not set, or its X server cannot be reached).\n"
               "The window needs a display. To bridge without one, run the headless bridge:\n"
               "    " + (headless.existsAsFile() ? headless.getFullPathName() : juce::String ("vantorel-bridge"))
             + "\n"
               "It uses the same settings file and resumes the input saved there; without one it\n"
               "starts on preset 1 with OSC input on UDP " + juce::String (Session::firstStartTrackerPort())
             + ". Its --help lists its options.";
    }

    void shutdown() override
    {
        mainWindow.reset();
        quitSignals.reset();
    }

    void anotherInstanceStarted (const juce::String&) override {}

    void systemRequestedQuit() override { quit(); }

    /** The one top-level window; it owns the MainComponent. */
    class MainWindow : public juce::DocumentWindow
    {
    public:
        /** [message thread] */
        explicit MainWindow (const juce::String& name)
            : DocumentWindow (name,
                              juce::Desktop::getInstance().getDefaultLookAndFeel()
                                  .findColour (juce::ResizableWindow::backgroundColourId),
                              DocumentWindow::allButtons)
        {
            setUsingNativeTitleBar (true);
            setContentOwned (std::make_unique<MainComponent> (MainComponent::defaultSettingsFolder(),
                                                              juce::File::getCurrentWorkingDirectory(),
                                                              SettingsStore::executableFolder(),
                                                              SystemMidiDevices::make())
                                 .release(),
                             true);
            setResizable (false, true);
            centreWithSize (getWidth(), getHeight());
            setVisible (true);
        }

        /** [message thread] */
        void closeButtonPressed() override
        {
            juce::JUCEApplication::getInstance()->systemRequestedQuit();
        }

        /** [message thread] The window itself takes the focus when it is activated; its
            content's shortcuts should work all the same.
        */
        bool keyPressed (const juce::KeyPress& key) override
        {
            if (auto* content = getContentComponent())
                return content->keyPressed (key);

            return false;
        }

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
    };

private:
    std::unique_ptr<QuitSignalWatcher> quitSignals;
    std::unique_ptr<MainWindow> mainWindow;
};

START_JUCE_APPLICATION (VantorelApplication)

#pragma once

#include "DoubleClick.h"
#include "support/WaitUntil.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <csignal>
#include <limits>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace EndToEnd
{
/** Runs a command and returns what it printed. */
inline juce::String run (const juce::StringArray& command)
{
    juce::ChildProcess process;

    if (! process.start (command, juce::ChildProcess::wantStdOut))
        return {};

    auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (20000);
    return output;
}

inline bool waitFor (const std::function<bool()>& condition, int timeoutMs = 20000, int stepMs = 100)
{
    return TestSupport::waitUntil (condition, timeoutMs, stepMs);
}

/** A copy of the built program in a folder of its own, so the settings file
    beside it is the test's. Started from that folder; quit with SIGTERM or
    killed when the object goes.
*/
class RunningProgram
{
public:
    explicit RunningProgram (const juce::File& folderToUse) : folder (folderToUse)
    {
        folder.createDirectory();
        program = folder.getChildFile ("Vantorel");
        juce::File (VANTOREL_PROGRAM).copyFileTo (program);
        program.setExecutePermission (true);
    }

    ~RunningProgram()
    {
        if (pid > 0 && ! hasExited())
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, nullptr, 0);
        }
    }

    juce::File settingsFile() const { return folder.getChildFile ("VantorelSettings.conf"); }

    /** Starts the program and waits for its window; false when it does not show.
        May be called again once the program has quit, to restart it. Without a
        working folder it is started from its own folder by its path; with one,
        from there by its name, found through PATH, as a shell starts an installed
        program.
    */
    bool start (const juce::File& workingFolder = {})
    {
        exited = false;
        exitStatus = 0;
        window.clear();

        const auto byName = workingFolder != juce::File();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addchdir_np (&actions, (byName ? workingFolder : folder).getFullPathName().toRawUTF8());
        const auto log = folder.getChildFile ("output.log").getFullPathName();
        posix_spawn_file_actions_addopen (&actions, 1, log.toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2 (&actions, 1, 2);

        // By name: the program's folder first on PATH, the rest of the environment as it is.
        juce::StringArray environment;
        for (auto** variable = environ; *variable != nullptr; ++variable)
            if (! juce::String (*variable).startsWith ("PATH="))
                environment.add (*variable);
        environment.add ("PATH=" + folder.getFullPathName() + ":" + juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin:/bin"));
        std::vector<char*> envp;
        for (auto& variable : environment)
            envp.push_back (const_cast<char*> (variable.toRawUTF8()));
        envp.push_back (nullptr);

        // A shell runs the file it found on PATH with the typed name as argv[0].
        const auto path = program.getFullPathName();
        const auto name = byName ? program.getFileName() : path;
        char* const argv[] = { const_cast<char*> (name.toRawUTF8()), nullptr };
        const auto spawned = posix_spawn (&pid, path.toRawUTF8(), &actions, nullptr, argv, byName ? envp.data() : environ);
        posix_spawn_file_actions_destroy (&actions);

        if (spawned != 0)
        {
            pid = -1;
            return false;
        }

        const auto found = waitFor ([this]
        {
            window = run ({ "xdotool", "search", "--all", "--onlyvisible", "--pid", juce::String (pid),
                            "--name", "^Vantorel$" })
                         .trim()
                         .upToFirstOccurrenceOf ("\n", false, false);
            return window.isNotEmpty() || hasExited();
        });

        if (! found || window.isEmpty())
            return false;

        parkPointer();

        // The window is mapped before it has its size and its first paint, and
        // painting takes a while on a loaded machine: wait until the bottom is
        // drawn (it differs from the corner) and two looks agree.
        juce::Image previous;
        return waitFor ([this, &previous]
        {
            const auto image = screenshot();
            const auto ready = image.getWidth() == 300 && image.getHeight() == 650
                            && image.getPixelAt (5, 5) != image.getPixelAt (150, 395)
                            && sameImages (image, previous);
            previous = image;
            return ready || hasExited();
        }, 20000, 300)
            && ! hasExited();
    }

    static bool sameImages (const juce::Image& a, const juce::Image& b)
    {
        if (! a.isValid() || ! b.isValid() || a.getBounds() != b.getBounds())
            return false;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;

        return true;
    }

    static int countDifferences (const juce::Image& a, const juce::Image& b)
    {
        if (! a.isValid() || ! b.isValid() || a.getBounds() != b.getBounds())
            return std::numeric_limits<int>::max();

        int count = 0;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    ++count;

        return count;
    }

    /** Moves the pointer to a point of the window's content and clicks once, then
        parks the pointer where hovering changes nothing (buttons light up under it).
        Double clicks go through doubleClick, which keeps their clicks together.
    */
    void click (int x, int y) const
    {
        run ({ "xdotool", "mousemove", "--window", window, juce::String (x), juce::String (y), "click", "1" });
        parkPointer();
    }

    /** Clicks a control once, then waits for what the click does to show. The
        window is ready for it once start has returned (at its size, painted and
        still), so a click it misses is never made again, which would hide the
        miss: the result then says what the clicked place showed before the click
        and after the wait. */
    ::testing::AssertionResult clickOnce (juce::Point<int> where, const std::function<bool()>& done) const
    {
        const auto before = screenshot();
        click (where.x, where.y);

        if (waitFor (done, 20000, 100))
            return ::testing::AssertionSuccess();

        return ::testing::AssertionFailure()
            << "one click at (" << where.x << ", " << where.y << "): what it does did not show within 20 s; "
            << describeChange (before, screenshot(), where);
    }

    /** Edits a text field the way a person does: a double click opens its editor,
        the text is typed, Return commits it. Each step is made once and waits until
        its effect shows before the next; a step whose effect does not show fails
        the edit, saying which. Succeeds once the field shows a new text with its
        editor closed: the change is then committed, so whatever it starts (the
        delayed write) has started.
    */
    ::testing::AssertionResult editField (juce::Rectangle<int> field, const juce::String& text) const
    {
        const auto closed = screenshotOf (field);

        if (! closed.isValid())
            return ::testing::AssertionFailure() << "the field " << field.toString() << " could not be photographed";

        const auto centre = field.getCentre();

        if (! doubleClick ((unsigned long) window.getLargeIntValue(), centre.x, centre.y))
            return ::testing::AssertionFailure() << "could not double-click window " << window;

        parkPointer();

        juce::Image opened;
        const auto open = waitFor ([&]
        {
            opened = screenshotOf (field);
            return hasFocusedEditor (opened, closed);
        }, 10000, 50);

        if (! open)
            return ::testing::AssertionFailure()
                << "a double click at (" << centre.x << ", " << centre.y
                << ") opened no editor with the focus within 10 s; "
                << (countDifferences (opened, closed) == 0 ? "the field looked as before"
                                                           : "the field changed, but not to a focused editor");

        // The editor opens with its text selected: the typing replaces it.
        run ({ "xdotool", "type", "--delay", "50", text });

        // Typed: the field changed by more than a blinking caret explains.
        const auto typed = waitFor ([&]
        {
            const auto now = screenshotOf (field);
            return hasFocusedEditor (now, closed) && countDifferences (now, opened) > 4 * field.getHeight();
        }, 10000, 50);

        if (! typed)
            return ::testing::AssertionFailure() << "typed \"" << text
                                                 << "\" into the open editor, but it did not show within 10 s";

        run ({ "xdotool", "key", "Return" });

        const auto shown = waitFor ([&]
        {
            const auto now = screenshotOf (field);
            return isClosedField (now, closed) && countDifferences (now, closed) > 0;
        }, 10000, 50);

        if (! shown)
            return ::testing::AssertionFailure() << "Return after typing \"" << text
                                                 << "\" did not leave the field closed with a new text within 10 s";

        return ::testing::AssertionSuccess();
    }

    /** True when the keyboard focus is on this program's window, where keys typed go. */
    bool hasKeyboardFocus() const
    {
        return run ({ "xdotool", "getwindowfocus" }).trim() == window;
    }

    /** Presses a key once, when the program's window has the keyboard focus (as it
        has once a click in it was handled); fails naming the window that has the
        focus if it never comes. What the key does the caller waits for. */
    ::testing::AssertionResult pressKey (const juce::String& key) const
    {
        if (! waitFor ([this] { return hasKeyboardFocus(); }, 10000, 50))
            return ::testing::AssertionFailure() << "the keyboard focus is on window "
                                                 << run ({ "xdotool", "getwindowfocus" }).trim()
                                                 << ", not on the program's " << window << ": " << key << " not pressed";

        run ({ "xdotool", "key", key });
        return ::testing::AssertionSuccess();
    }

    /** The bottom right corner of the footer: no control there. */
    void parkPointer() const
    {
        run ({ "xdotool", "mousemove", "--window", window, "296", "646" });
    }

    /** A part of the window as it shows now; invalid when it cannot be photographed. */
    juce::Image screenshotOf (juce::Rectangle<int> area) const
    {
        const auto image = screenshot();

        if (! image.isValid() || ! image.getBounds().contains (area))
            return {};

        return image.getClippedImage (area).createCopy();
    }

    /** Photographs the window until a picture shows what is asked: the program
        paints in its own time (a repaint after the pointer left a button comes
        late on a loaded machine), so a picture in which one part already shows
        may hold another part still out of date. The last picture is left in
        `shot` either way, so a check can say what it showed.
    */
    bool screenshotUntil (const std::function<bool (const juce::Image&)>& shows, juce::Image& shot,
                          int timeoutMs = 20000) const
    {
        return waitFor ([&]
        {
            shot = screenshot();
            return shows (shot);
        }, timeoutMs, 100);
    }

    /** What the window shows now (its own content, without a frame). */
    juce::Image screenshot() const
    {
        return screenshotOfWindow (window);
    }

    /** What another window of the program shows now. */
    juce::Image screenshotOfWindow (const juce::String& windowId) const
    {
        const auto file = folder.getChildFile ("screen.png");
        file.deleteFile();
        run ({ "import", "-window", windowId, "png:" + file.getFullPathName() });
        return juce::ImageFileFormat::loadFrom (file);
    }

    pid_t processId() const { return pid; }

    /** Asks the program to quit the way a terminal (SIGINT) or a service manager (SIGTERM) does. */
    void sendSignal (int signalNumber) const { ::kill (pid, signalNumber); }

    bool hasExited()
    {
        if (exited)
            return true;

        int status = 0;

        if (::waitpid (pid, &status, WNOHANG) == pid)
        {
            exited = true;
            exitStatus = status;
        }

        return exited;
    }

    /** True when the program ended by returning 0 from its own quit. */
    bool exitedCleanly() const { return exited && WIFEXITED (exitStatus) && WEXITSTATUS (exitStatus) == 0; }

    juce::String output() const { return folder.getChildFile ("output.log").loadFileAsString(); }

private:
    /** What a place of the window showed before an action and after it: the same
        colour both times says the action never reached it. */
    juce::String describeChange (const juce::Image& before, const juce::Image& after, juce::Point<int> where) const
    {
        if (hasExitedNow())
            return "the program is no longer running";

        if (! before.isValid() || ! after.isValid())
            return "the window could not be photographed";

        const auto was = before.getPixelAt (where.x, where.y), is = after.getPixelAt (where.x, where.y);

        if (was == is && sameImages (before, after))
            return "the window looks exactly as before the click (#" + was.toDisplayString (false)
                 + " where it was clicked): the click was lost";

        return "the clicked place showed #" + was.toDisplayString (false) + " before and #" + is.toDisplayString (false)
             + " after, and " + juce::String (countDifferences (before, after)) + " pixels of the window changed";
    }

    /** Like hasExited, but leaves an ended program to be reaped there. */
    bool hasExitedNow() const
    {
        siginfo_t info {};
        return exited || (::waitid (P_PID, (id_t) pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid);
    }

    /** A field's editor with the keyboard focus draws a frame two pixels wide over
        the field's rounded corners; without the focus, typing would go elsewhere.
    */
    static bool hasFocusedEditor (const juce::Image& now, const juce::Image& closed)
    {
        if (! now.isValid() || now.getBounds() != closed.getBounds())
            return false;

        const auto frame = now.getPixelAt (0, 0);
        const auto right = now.getWidth() - 1, bottom = now.getHeight() - 1;
        return frame != closed.getPixelAt (0, 0) && now.getPixelAt (1, 1) == frame
            && now.getPixelAt (right, bottom) == frame && now.getPixelAt (right - 1, bottom - 1) == frame;
    }

    /** The field drawn by itself again: its rounded corner shows the background. */
    static bool isClosedField (const juce::Image& now, const juce::Image& closed)
    {
        return now.isValid() && now.getBounds() == closed.getBounds()
            && now.getPixelAt (0, 0) == closed.getPixelAt (0, 0);
    }

    juce::File folder, program;
    pid_t pid = -1;
    juce::String window;
    bool exited = false;
    int exitStatus = 0;
};
} // namespace EndToEnd

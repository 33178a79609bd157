#pragma once

#include "support/WaitUntil.h"

#include <juce_core/juce_core.h>

#include <fcntl.h>
#include <functional>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace TestSupport
{
/** A built program started in a folder of its own, with DISPLAY (and any Wayland
    display) taken out of its environment, as on a machine without a display; what
    it prints (both streams) goes to a file. Killed when the object goes.
*/
class ProgramWithoutDisplay
{
public:
    ProgramWithoutDisplay (const juce::File& programToRun, const juce::File& folderToUse)
        : program (programToRun), folder (folderToUse)
    {
        folder.createDirectory();
    }

    ~ProgramWithoutDisplay()
    {
        if (pid > 0 && ! hasExited())
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, nullptr, 0);
        }
    }

    /** The file the next starts read as their standard input; none: the test's own. */
    void setStandardInput (const juce::File& file)   { standardInput = file; }

    /** A variable ("NAME=value") the next starts have in their environment besides the test's. */
    void addEnvironment (const juce::String& variable)   { extraEnvironment.push_back (variable.toStdString()); }

    bool start (const juce::StringArray& arguments = {})
    {
        exited = false;
        status = 0;
        std::vector<std::string> environment;

        for (char** variable = environ; *variable != nullptr; ++variable)
        {
            const std::string text (*variable);

            if (text.rfind ("DISPLAY=", 0) != 0 && text.rfind ("WAYLAND_DISPLAY=", 0) != 0)
                environment.push_back (text);
        }

        environment.insert (environment.end(), extraEnvironment.begin(), extraEnvironment.end());

        std::vector<char*> envp;
        for (auto& text : environment)
            envp.push_back (text.data());
        envp.push_back (nullptr);

        std::vector<std::string> args { program.getFullPathName().toStdString() };
        for (const auto& argument : arguments)
            args.push_back (argument.toStdString());

        std::vector<char*> argv;
        for (auto& text : args)
            argv.push_back (text.data());
        argv.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addchdir_np (&actions, folder.getFullPathName().toRawUTF8());
        const auto log = logFile().getFullPathName();
        posix_spawn_file_actions_addopen (&actions, 1, log.toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2 (&actions, 1, 2);

        if (standardInput != juce::File())
            posix_spawn_file_actions_addopen (&actions, 0, standardInput.getFullPathName().toRawUTF8(), O_RDONLY, 0);

        // The test's own sockets stay the test's: a port it holds, then lets go of,
        // would otherwise stay held by the child.
        posix_spawn_file_actions_addclosefrom_np (&actions, 3);

        const auto spawned = posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy (&actions);

        if (spawned != 0)
            pid = -1;

        return spawned == 0;
    }

    juce::StringArray lines() const  { return juce::StringArray::fromLines (output().trimEnd()); }
    juce::String output() const      { return logFile().loadFileAsString(); }

    /** Waits until a printed line satisfies the test; false once it has ended without one. */
    bool printsLine (const std::function<bool (const juce::String&)>& test)
    {
        bool found = false;
        waitUntil ([&]
        {
            const auto ended = hasExited();   // looked at first: its last lines are in the file then

            for (const auto& line : lines())
                found = found || test (line);

            return found || ended;
        });
        return found;
    }

    /** Waits for the program to end by itself; false when it is still running after the time. */
    bool ends (int timeoutMs = 20000)
    {
        return waitUntil ([this] { return hasExited(); }, timeoutMs, 20);
    }

    void sendSignal (int signalNumber) const   { ::kill (pid, signalNumber); }

    bool hasExited()
    {
        if (! exited && pid > 0 && ::waitpid (pid, &status, WNOHANG) == pid)
            exited = true;

        return exited;
    }

    /** The exit code of a program that returned from main, or -1. */
    int exitCode() const   { return exited && WIFEXITED (status) ? WEXITSTATUS (status) : -1; }

private:
    juce::File logFile() const   { return folder.getChildFile ("output.log"); }

    juce::File program, folder, standardInput;
    pid_t pid = -1;
    int status = 0;
    bool exited = false;
    std::vector<std::string> extraEnvironment;
};
} // namespace TestSupport

#pragma once

#include <juce_events/juce_events.h>

/** Turns SIGINT and SIGTERM into a call on the message thread, so Ctrl+C in a
    terminal or a service manager's stop quits the way the close button does:
    settings written, serial port and sockets closed.

    The handler only writes one byte to a pipe (async-signal-safe); the message
    loop watches the pipe's other end. One instance at a time.
*/
class QuitSignalWatcher
{
public:
    /** [message thread] Installs the handlers; onQuitRequested runs on the message thread. */
    explicit QuitSignalWatcher (std::function<void()> onQuitRequested);

    /** [message thread] Restores the default handlers and closes the pipe. */
    ~QuitSignalWatcher();

private:
    void drainPipe();

    std::function<void()> onQuit;
    int pipeEnds[2] { -1, -1 };
    bool watching = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuitSignalWatcher)
};

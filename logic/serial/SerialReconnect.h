#pragma once

#include <juce_core/juce_core.h>

/**
    What the serial input is doing with its port, and when it should try to open it
    again. It does no I/O: whoever reads the port (the serial reader's thread)
    reports what happened, asks whether an attempt is due and makes it. So the
    rules stay the same whatever reads the bytes.

    The rules: a port the user connects is kept. When it goes away (read error,
    end of file, device unplugged) it is reopened, by its name, as soon as it is
    back; a port resumed at start that is not there yet is waited for the same
    way. Only the user's Disconnect gives it up. A port the user's Connect could
    not open is reported and left alone.

    Times are milliseconds on any steady clock the caller chooses.
    [message thread] (one thread at a time; the class holds no lock)
*/
class SerialReconnect
{
public:
    enum class State
    {
        closed,     // no port wanted
        opening,    // wanted, and its first open is due or under way, or the system
                    // is opening it again now that it is back
        connected,  // the port is open
        refused,    // the user's Connect could not open it; not tried again
        lost,       // it was open and went away; reopened when it is back
        waiting     // wanted but not there (or not openable) yet; opened when it is
    };

    /** How often a port that is lost or waited for is looked for: twice a second. */
    static constexpr int retryIntervalMs = 500;

    /** A port is wanted from now on: opening. keepTrying: wait for it if the first
        open fails (resuming at start) rather than report it refused (a click on
        Connect). An attempt is due at once.
    */
    void start (const juce::String& portName, bool keepTrying);

    /** The port, lost or waited for, is there and the system is opening it: opening,
        as at the first open, until opened or openFailed. Not again after an open of
        it was refused, so a port that keeps refusing is not shown opening at every
        try; once it goes and comes back, it is.
    */
    void openStarted();

    /** The wanted port was opened. */
    void opened();

    /** An attempt to open the wanted port failed; reason is the system's word for
        it, or empty when the port is not present at all. A reopening goes back to
        lost or waiting, whichever it came from.
    */
    void openFailed (const juce::String& reason, double nowMs);

    /** The open port went away: read error, end of file or vanished device. From now
        on it is looked for again, whatever start's keepTrying said.
    */
    void lost (const juce::String& reason, double nowMs);

    /** The user's Disconnect: nothing is wanted any more. */
    void stop();

    /** True when the port should be looked for now: its first open has not been
        tried yet, or it is lost or waited for and the last attempt was at least
        retryIntervalMs ago.
    */
    bool isAttemptDue (double nowMs) const;

    /** True while the user's choice stands: opening, connected, lost or waiting. The
        window shows Disconnect for all four.
    */
    bool isEngaged() const;

    State getState() const                   { return state; }
    const juce::String& getPortName() const  { return portName; }

    /** The system's reason for the last refusal or loss; empty when there is none or
        when the port is simply absent.
    */
    const juce::String& getReason() const    { return reason; }

private:
    State state = State::closed;
    juce::String portName, reason;
    State beforeReopening = State::closed;   // lost or waiting while opening again; else closed
    bool keepTrying = false;
    bool openRefused = false;   // the last attempt found the port and the system refused it
    bool attemptMade = false;
    double lastAttemptMs = 0.0;
};

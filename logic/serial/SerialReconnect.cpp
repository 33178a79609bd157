#include "logic/serial/SerialReconnect.h"

void SerialReconnect::start (const juce::String& name, bool keepTryingIfAbsent)
{
    portName = name;
    keepTrying = keepTryingIfAbsent;
    reason.clear();
    attemptMade = false;
    openRefused = false;
    beforeReopening = State::closed;
    state = State::opening;
}

void SerialReconnect::openStarted()
{
    if ((state != State::lost && state != State::waiting) || openRefused)
        return;

    beforeReopening = state;
    state = State::opening;
}

void SerialReconnect::opened()
{
    if (state == State::closed)
        return;

    state = State::connected;
    reason.clear();
    openRefused = false;
    beforeReopening = State::closed;
}

void SerialReconnect::openFailed (const juce::String& why, double nowMs)
{
    if (state == State::closed || state == State::connected)
        return;

    reason = why;
    openRefused = why.isNotEmpty();
    attemptMade = true;
    lastAttemptMs = nowMs;

    // A port that was lost stays lost (its story is more useful than "waiting");
    // the user's own Connect that fails is reported and not pressed further.
    if (state == State::opening)
        state = beforeReopening != State::closed ? beforeReopening
              : keepTrying                       ? State::waiting
                                                 : State::refused;

    beforeReopening = State::closed;
}

void SerialReconnect::lost (const juce::String& why, double nowMs)
{
    if (state != State::connected)
        return;

    state = State::lost;
    reason = why;
    keepTrying = true;
    openRefused = false;

    // The first look comes one interval later: a device that just vanished is not
    // back yet, and its node may linger for a moment after the hang-up.
    attemptMade = true;
    lastAttemptMs = nowMs;
}

void SerialReconnect::stop()
{
    state = State::closed;
    portName.clear();
    reason.clear();
    keepTrying = false;
    openRefused = false;
    attemptMade = false;
    beforeReopening = State::closed;
}

bool SerialReconnect::isAttemptDue (double nowMs) const
{
    if (state == State::opening)
        return ! attemptMade;

    if (state != State::lost && state != State::waiting)
        return false;

    return ! attemptMade || nowMs - lastAttemptMs >= (double) retryIntervalMs;
}

bool SerialReconnect::isEngaged() const
{
    return state == State::opening || state == State::connected || state == State::lost
        || state == State::waiting;
}

#include "logic/serial/SerialReconnect.h"

void SerialReconnect::start (const juce::String& name, bool keepTryingIfAbsent)
{
    portName = name;
    keepTrying = keepTryingIfAbsent;
    reason.clear();
    attemptMade = false;
    state = State::opening;
}

void SerialReconnect::opened()
{
    if (state == State::closed)
        return;

    state = State::connected;
    reason.clear();
}

void SerialReconnect::openFailed (const juce::String& why, double nowMs)
{
    if (state == State::closed || state == State::connected)
        return;

    reason = why;
    attemptMade = true;
    lastAttemptMs = nowMs;

    // A port that was lost stays lost (its story is more useful than "waiting");
    // the user's own Connect that fails is reported and not pressed further.
    if (state == State::opening)
        state = keepTrying ? State::waiting : State::refused;
}

void SerialReconnect::lost (const juce::String& why, double nowMs)
{
    if (state != State::connected)
        return;

    state = State::lost;
    reason = why;
    keepTrying = true;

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
    attemptMade = false;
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

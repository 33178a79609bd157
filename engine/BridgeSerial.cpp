#include "engine/Bridge.h"

// The serial tracker input: port listing, connect/disconnect and the 10 ms poll,
// all on the message thread. Placeholders until the serial layer lands; each parsed
// line becomes processSample ({ w, x, y, z }).

juce::StringArray Bridge::getPortNames()
{
    return {};
}

bool Bridge::connectSerial()
{
    return false;
}

void Bridge::disconnectSerial()
{
    polling = false;
    stopTimer();
}

void Bridge::timerCallback()
{
}

#pragma once

#include <juce_core/juce_core.h>

namespace TestSupport
{
/** A UDP port nothing holds now: the system's pick for a socket the test then closes.
    -1 when the system gives none.
*/
inline int freeUdpPort()
{
    juce::DatagramSocket probe (false);
    return probe.bindToPort (0) ? probe.getBoundPort() : -1;
}
} // namespace TestSupport

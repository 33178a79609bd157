#include "engine/midi/SystemMidiDevices.h"
#include "engine/midi/JuceMidiDevices.h"

#if VANTOREL_TEST_MIDI
 #include "engine/midi/ControlledMidiDevices.h"
#endif

std::shared_ptr<MidiDevices> SystemMidiDevices::make()
{
   #if VANTOREL_TEST_MIDI
    if (auto controlled = ControlledMidiDevices::fromEnvironment())
        return controlled;
   #endif

    return std::make_shared<JuceMidiDevices>();
}

#pragma once

#include "engine/midi/MidiDevices.h"

#include <memory>

/**
    The MIDI devices the programs use: the system's, through JuceMidiDevices. A
    build configured with VANTOREL_TEST_MIDI (tests only, never a release) takes
    instead the devices a test drives through the control file named by the
    environment variable VANTOREL_TEST_MIDI_CONTROL, when it is set
    (ControlledMidiDevices).
*/
namespace SystemMidiDevices
{
    /** [message thread] Made after the message loop's MessageManager. */
    std::shared_ptr<MidiDevices> make();
}

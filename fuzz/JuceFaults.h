#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

/*  Faults of JUCE 7.0.5 itself that a fuzz target reaches only where it runs
    JUCE's own code beside the program's, to compare the two. A target skips the
    inputs that reach one, so that it goes on finding other faults instead of the
    same one over and over. Undefined arithmetic inside JUCE is listed in the
    targets' UBSan suppressions (fuzz/ubsan/) instead. The faults the settings
    file, presets.xml and the fields reached are mended in the program
    (logic/config/XmlCheck.h, logic/config/SettingsStore.h, InputKey::readFields,
    EngineSettings::readLeadingNumber), and their targets skip nothing.
*/
namespace fuzz::juceFaults
{
    /** juce::OSCAddressPattern splits the address with StringArray::addTokens, whose
        UTF-8 reading decodes a lone byte 0xAF as "/" and then steps back before the
        token it is in: the next token gets a negative length (a memcpy of nearly
        2^64 bytes) or the split never moves on. juce::OSCReceiver builds a pattern
        from every message it receives, so one datagram such as
        "/a/\xAF\0\0\0\0,\0\0\0" kills it. The program reads datagrams itself
        (TrackerParser::readDatagram) and takes any bytes; the OSC target compares
        that reading with the library's, which it skips here. Skipped: any byte 0xAF.
    */
    inline bool breaksOscAddress (const std::uint8_t* data, std::size_t size)
    {
        return std::memchr (data, 0xaf, size) != nullptr;
    }
}

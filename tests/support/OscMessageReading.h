#pragma once

#include "logic/input/OscReader.h"

#include <juce_osc/juce_osc.h>

#include <cstdint>
#include <cstring>
#include <string>

/**
    Messages and bundles made with the OSC library, read as the tracker input reads
    them: written out byte for byte as the library's sender writes them (OscWriting),
    then read off those bytes (Osc::read). Pure functions, any thread.
*/
namespace TrackerParser
{
    namespace OscWriting
    {
        inline void bigEndian (std::string& bytes, std::uint32_t value)
        {
            for (int b = 3; b >= 0; --b)
                bytes += (char) ((value >> (8 * b)) & 0xff);
        }

        inline void string (std::string& bytes, const std::string& text)
        {
            bytes += text;
            bytes.append (4 - text.size() % 4, '\0');
        }

        inline std::string message (const juce::OSCMessage& message)
        {
            std::string bytes, tags (",");
            string (bytes, message.getAddressPattern().toString().toStdString());

            for (const auto& arg : message)
                tags += (char) arg.getType();

            string (bytes, tags);

            for (const auto& arg : message)
            {
                if (arg.isInt32())
                {
                    bigEndian (bytes, (std::uint32_t) arg.getInt32());
                }
                else if (arg.isFloat32())
                {
                    const auto value = arg.getFloat32();
                    std::uint32_t bits;
                    std::memcpy (&bits, &value, sizeof (bits));
                    bigEndian (bytes, bits);
                }
                else if (arg.isString())
                {
                    string (bytes, arg.getString().toStdString());
                }
                else if (arg.isBlob())
                {
                    const auto& blob = arg.getBlob();
                    bigEndian (bytes, (std::uint32_t) blob.getSize());
                    bytes.append (static_cast<const char*> (blob.getData()), blob.getSize());
                    bytes.append ((4 - blob.getSize() % 4) % 4, '\0');
                }
                else if (arg.isColour())
                {
                    bigEndian (bytes, arg.getColour().toInt32());
                }
            }

            return bytes;
        }

        inline std::string bundle (const juce::OSCBundle& bundle)
        {
            std::string bytes ("#bundle\0", 8);
            const auto timeTag = bundle.getTimeTag().getRawTimeTag();
            bigEndian (bytes, (std::uint32_t) (timeTag >> 32));
            bigEndian (bytes, (std::uint32_t) timeTag);

            for (const auto& element : bundle)
            {
                const auto content = element.isMessage() ? message (element.getMessage())
                                                         : OscWriting::bundle (element.getBundle());
                bigEndian (bytes, (std::uint32_t) content.size());
                bytes += content;
            }

            return bytes;
        }
    }

    /** A message made with the OSC library, as the tracker input reads it. */
    inline Event readOscMessage (const juce::OSCMessage& message, const InputKey& key)
    {
        const auto bytes = OscWriting::message (message);
        const auto reading = Osc::read (bytes.data(), bytes.size(), key);
        return reading.has_value() ? reading->event : Event {};
    }

    /** A bundle made with the OSC library, as the tracker input reads it: by the first
        message directly in it that means something to the tracker input. */
    inline Event readOscBundle (const juce::OSCBundle& bundle, const InputKey& key)
    {
        const auto bytes = OscWriting::bundle (bundle);
        const auto reading = Osc::read (bytes.data(), bytes.size(), key);
        return reading.has_value() ? reading->event : Event {};
    }
}

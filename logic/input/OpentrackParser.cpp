#include "logic/input/OpentrackParser.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace TrackerParser
{
namespace
{
    Event readOpentrack (const char* data)
    {
        double values[6];

        for (size_t i = 0; i < 6; ++i)
        {
            // Little-endian whatever this machine's order, as opentrack's Windows
            // and Linux builds send.
            std::uint64_t bits = 0;

            for (size_t b = 0; b < 8; ++b)
                bits |= (std::uint64_t) (std::uint8_t) data[i * 8 + b] << (8 * b);

            std::memcpy (&values[i], &bits, sizeof (double));

            if (! std::isfinite (values[i]))
                return {};
        }

        return Event::sampleOf (fromOpentrack (values[3], values[4], values[5]));
    }
} // namespace

//==============================================================================
std::optional<Event> Opentrack::parse (const char* data, size_t size, const InputKey&)
{
    // The pose is in opentrack's own frame: the input key is for quaternions.
    if (size != opentrackDatagramSize)
        return std::nullopt;

    return readOpentrack (data);
}

Quaternion fromOpentrack (double yawDegrees, double pitchDegrees, double rollDegrees) noexcept
{
    using namespace Orientation;

    // About z a positive angle turns left, about y it tilts right, about x it looks up.
    return multiply (multiply (aboutAxis (2, -yawDegrees), aboutAxis (0, pitchDegrees)), aboutAxis (1, -rollDegrees));
}
} // namespace TrackerParser

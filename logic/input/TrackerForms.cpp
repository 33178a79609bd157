#include "logic/input/TrackerForms.h"

#include "logic/input/OscPattern.h"
#include "logic/input/OscReader.h"

#include <algorithm>
#include <cmath>

bool TrackerForm::matches (std::string_view address) const noexcept
{
    for (const auto& p : plainPatterns)
        if (OscPattern::matchesPlain (p, address))
            return true;

    return false;
}

TrackerParser::Event TrackerForm::read (const TrackerParser::Osc::Message& message) const noexcept
{
    using namespace Orientation;

    auto needed = arguments == Arguments::quaternion ? (size_t) 4 : (size_t) 3;
    const auto withoutW = wOptional && arguments == Arguments::quaternion && message.size() == 3;

    if (withoutW)
        needed = 3;
    else if (message.size() < needed || message.size() > needed + (size_t) extraArguments)
        return {};

    double numbers[4] {};
    size_t i = 0;

    for (const auto argument : message)
    {
        if (i == needed)
            break;

        const auto number = argument.number();

        if (! number.has_value())
            return {};

        numbers[i++] = *number;
    }

    Quaternion pose;

    if (arguments == Arguments::quaternion)
    {
        // w last, taken positive before its sign in the key.
        if (withoutW)
            numbers[3] = key.sign[3] * std::sqrt (std::max (0.0, 1.0 - numbers[0] * numbers[0] - numbers[1] * numbers[1]
                                                                - numbers[2] * numbers[2]));

        pose = key.apply (numbers);
    }
    else
    {
        double ypr[3] {};

        for (size_t k = 0; k < 3; ++k)
            ypr[(size_t) angle[k]] = angleSign[k] * numbers[k] * toDegrees;

        pose = fromEulerAngles (ypr[0], ypr[1], ypr[2]);
    }

    return TrackerParser::Event::sampleOf (multiply (multiply (world, pose), { body.w, -body.x, -body.y, -body.z }));
}

int TrackerForms::find (std::string_view address) const noexcept
{
    for (size_t i = 0; i < forms.size(); ++i)
        if (forms[i].matches (address))
            return (int) i;

    return -1;
}

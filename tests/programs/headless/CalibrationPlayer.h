#pragma once

#include "logic/orientation/Orientation.h"

#include <cmath>
#include <functional>

/** A user going through the mounting calibration with a tracker clipped to a headband
    45 degrees front down, the tracker's own heading 31 degrees off: still until the
    nod is asked for, a slow nod down and back up over 2 s, then still until the
    result is printed. Samples go out at about 100 a second, timed by the clock, as
    the calibration times them by their arrival.
*/
struct CalibrationPlayer
{
    /** Hands one sensor sample to the bridge. */
    std::function<void (const Quaternion&)> send;

    /** True once a printed line starts with this text. */
    std::function<bool (const juce::String&)> printed;

    /** Lets about this many milliseconds pass (the message loop runs meanwhile, where it is this process's). */
    std::function<void (int)> pause;

    /** The sensor-to-head rotation a calibration should find: the clip undone. */
    static Quaternion expectedMounting()   { return Orientation::aboutAxis (0, 45.0); }

    static Quaternion sensorFor (const Quaternion& head)
    {
        return Orientation::multiply (Orientation::multiply (Orientation::aboutAxis (2, 31.0), head),
                                      Orientation::aboutAxis (0, -45.0));
    }

    /** Plays the steps; false when a prompt or the result does not come within the deadline. */
    bool play (double nodDegrees, int deadlineMs = 20000) const
    {
        const auto level = sensorFor ({});
        const auto holdUntil = [this, &level, deadlineMs] (const std::function<bool()>& done)
        {
            const auto end = juce::Time::getMillisecondCounterHiRes() + deadlineMs;

            while (! done())
            {
                if (juce::Time::getMillisecondCounterHiRes() > end)
                    return false;

                send (level);
                pause (10);
            }

            return true;
        };

        if (! holdUntil ([this] { return printed ("calibration: Nod slowly down and back up"); }))
            return false;

        const auto start = juce::Time::getMillisecondCounterHiRes();

        for (auto s = 0.0; s < 2.0; s = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0)
        {
            const auto pitch = -nodDegrees * std::sin (juce::MathConstants<double>::pi * s / 2.0);
            send (sensorFor (Orientation::aboutAxis (0, pitch)));
            pause (10);
        }

        return holdUntil ([this] { return printed ("calibration: sensor") || printed ("calibration: refused"); });
    }
};

#include "logic/path/CalibrationFeed.h"

void CalibrationFeed::start() noexcept
{
    steps.start();
    active = true;
    ++starts;
}

void CalibrationFeed::cancel() noexcept
{
    active = false;
    steps.start();
}

CalibrationFeed::State CalibrationFeed::state() const
{
    State s;
    s.active = active;
    s.step = steps.step();
    s.nodDepthDegrees = steps.nodDepthDegrees();
    s.result = steps.result();
    s.startCount = starts;
    return s;
}

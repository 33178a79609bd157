#include "logic/path/SmoothingStage.h"

void SmoothingStage::set (bool shouldBeEnabled, const OneEuroFilter::Settings& settings) noexcept
{
    if (shouldBeEnabled && ! enabled)
        filter.reset();

    filter.setSettings (settings);
    enabled = shouldBeEnabled;
}

void SmoothingStage::restart() noexcept
{
    filter.reset();
}

Quaternion SmoothingStage::process (const Quaternion& pose, double timeSeconds) noexcept
{
    return enabled ? filter.process (pose, timeSeconds) : pose;
}

#include "logic/path/DriftStage.h"

void DriftStage::set (const DriftPull::Settings& settings) noexcept
{
    pull.setSettings (settings);
}

void DriftStage::restart() noexcept
{
    pull.reset();
}

Quaternion DriftStage::process (const Quaternion& relative, double timeSeconds) noexcept
{
    return pull.getSettings().enabled ? pull.process (relative, timeSeconds) : relative;
}

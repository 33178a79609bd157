#include "logic/path/MountingStage.h"

#include "logic/motion/MountingCalibration.h"

#include <cstring>

bool MountingStage::set (const std::optional<Quaternion>& newMounting) noexcept
{
    const auto same = newMounting.has_value() == mounting.has_value()
                      && (! mounting || std::memcmp (&*newMounting, &*mounting, sizeof (Quaternion)) == 0);
    mounting = newMounting;
    return ! same;
}

Quaternion MountingStage::process (const Quaternion& sample) const noexcept
{
    return mounting ? MountingCalibration::apply (sample, *mounting) : sample;
}

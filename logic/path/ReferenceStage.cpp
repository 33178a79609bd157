#include "logic/path/ReferenceStage.h"

void ReferenceStage::reset (const Quaternion& pose, bool yawOnly) noexcept
{
    reference = yawOnly ? Orientation::headingOf (pose) : pose;
}

Quaternion ReferenceStage::process (const Quaternion& pose) const noexcept
{
    return Orientation::relativeTo (reference, pose);
}

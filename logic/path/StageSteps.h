#pragma once

#include "logic/motion/MotionSettings.h"

/**
    What PoseStages hands every stage besides the samples, so that each stage says
    for itself what it does on each (and PoseStages only walks its list). A stage
    has:

      Quaternion process (const Quaternion& pose, double timeSeconds);
      bool configure (const MotionSettings& motion, bool newFrame);
          its settings, from the next sample; newFrame says a stage before it put a
          new frame in force (a new mounting), and it returns whether the frame is
          new from it on;
      void reset (const PoseReset& reset);
          Reset, see below.

    A plain value: [any thread].
*/
struct PoseReset
{
    Quaternion mounted;    // the last sample as mounted, before any smoothing: the new reference
    bool yawOnly = false;  // only its heading becomes the reference
};

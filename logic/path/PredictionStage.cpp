#include "logic/path/PredictionStage.h"

void PredictionStage::set (double horizonSeconds) noexcept
{
    const auto wasOn = predictor.getHorizon() > 0.0;
    predictor.setHorizon (horizonSeconds);

    if (! wasOn && predictor.getHorizon() > 0.0)
        predictor.restart();
}

Quaternion PredictionStage::process (const Quaternion& pose, double timeSeconds) noexcept
{
    return predictor.getHorizon() > 0.0 ? predictor.process (pose, timeSeconds) : pose;
}

// The prediction stage's figures, not timings:
//   1. on recordings of real head motion (bench/motion/recordings/*.csv, or the files
//      given on the command line), each replayed with its own timestamps through the
//      pose stages: the angle between the pose sent at t and the recorded pose at t + N
//      (slerped between the recorded samples), with prediction on, off (the pose at t)
//      and with plain constant-velocity extrapolation from the last two samples, at
//      N = 20, 50 and 100 ms: RMS, 95th percentile and their ratios to off. Smoothing
//      off (the figures the goals are read from), then medium.
//   2. that it makes no noise: the smoothing benchmark's rest trace with smoothing
//      medium, jitter at rest with prediction 50 ms over smoothing alone; and a turn at
//      200 degrees a second that stops dead: the overshoot beyond the final pose and
//      how long until the pose sent stays within half a degree of it.
// Each goal is printed with whether it is met.

#include "motion/PredictionRecordings.h"
#include "support/SmoothingFigures.h"
#include "logic/path/PoseStages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
using Sample = PredictionRecordings::Sample;

constexpr double horizonsMs[] { 20.0, 50.0, 100.0 };

// A step faster than this is a glitch of the recording, not a head.
constexpr double brokenDegreesPerSecond = 600.0;

// What a pose sent is measured against: the recording at t, slerped between its samples.
Quaternion recordedAt (const std::vector<Sample>& samples, size_t& cursor, double t)
{
    while (cursor + 1 < samples.size() && samples[cursor + 1].time < t)
        ++cursor;

    const auto& a = samples[cursor];
    const auto& b = samples[std::min (cursor + 1, samples.size() - 1)];
    const auto span = b.time - a.time;
    return span > 0.0 ? RotationMath::slerp (a.pose, b.pose, juce::jlimit (0.0, 1.0, (t - a.time) / span)) : a.pose;
}

// The samples a figure leaves out: those within a broken moment's reach (a step too fast
// to be a head) from the motion the prediction follows before t (a quarter of a second)
// to the target at t + N.
std::vector<bool> brokenNear (const std::vector<Sample>& samples, double horizon)
{
    std::vector<double> broken;

    for (size_t i = 1; i < samples.size(); ++i)
    {
        const auto interval = samples[i].time - samples[i - 1].time;
        const auto angle = juce::radiansToDegrees (RotationMath::angleBetween (samples[i - 1].pose, samples[i].pose));

        if (interval <= 0.0 || angle / interval > brokenDegreesPerSecond)
            broken.push_back (samples[i].time);
    }

    std::vector<bool> out (samples.size(), false);
    size_t next = 0;

    for (size_t i = 0; i < samples.size(); ++i)
    {
        const auto t = samples[i].time;

        while (next < broken.size() && broken[next] < t - 0.25)
            ++next;

        out[i] = next < broken.size() && broken[next] <= t + horizon;
    }

    return out;
}

struct Errors
{
    std::vector<double> degrees;

    double rms() const
    {
        double sum = 0.0;

        for (auto e : degrees)
            sum += e * e;

        return degrees.empty() ? 0.0 : std::sqrt (sum / (double) degrees.size());
    }

    double percentile95() const
    {
        if (degrees.empty())
            return 0.0;

        auto sorted = degrees;
        const auto k = (size_t) (0.95 * (double) (sorted.size() - 1));
        std::nth_element (sorted.begin(), sorted.begin() + (long) k, sorted.end());
        return sorted[k];
    }
};

struct Replay
{
    Errors predicted, off, constantVelocity;
    size_t leftOut = 0;
};

// A pose's way out: the pose stages as the program has them, smoothing (medium) or not,
// with the prediction's own numbers or others a sweep tries.
using Path = std::function<Quaternion (const Quaternion&, double)>;

Path stagesPath (bool smoothing, double horizon)
{
    MotionSettings motion;
    motion.smoothingEnabled = smoothing;
    motion.smoothing = OneEuroFilter::settingsFor (OneEuroFilter::Strength::medium);
    motion.predictionSeconds = horizon;
    auto stages = std::make_shared<PoseStages>();
    stages->setMotion (motion);
    return [stages] (const Quaternion& q, double t) { return stages->process (q, t); };
}

// The same as the stages with the mounting, the reference and the drift pull left out
// (none is on here), the predictor's numbers given.
Path tunedPath (bool smoothing, double horizon, PosePredictor::Tuning tuning)
{
    struct Parts
    {
        OneEuroFilter filter { OneEuroFilter::settingsFor (OneEuroFilter::Strength::medium) };
        PosePredictor predictor;
    };

    auto parts = std::make_shared<Parts>();
    parts->predictor = PosePredictor (tuning);
    parts->predictor.setHorizon (horizon);
    parts->predictor.setSmoothed (smoothing);
    return [parts, smoothing] (const Quaternion& q, double t)
    {
        return parts->predictor.process (smoothing ? parts->filter.process (q, t) : q, t);
    };
}

using PathMaker = std::function<Path (bool smoothing, double horizon)>;

// The recording through a path, smoothing as given, and the error of each way of
// sending against the recording horizon later.
void replay (const std::vector<Sample>& samples, double horizon, bool smoothing, Replay& into,
             const PathMaker& makePath = stagesPath)
{
    auto withPrediction = makePath (smoothing, horizon);
    auto without = makePath (smoothing, 0.0);

    const auto broken = brokenNear (samples, horizon);
    const auto end = samples.back().time;
    size_t cursor = 0;
    Quaternion before;
    double beforeTime = -1.0;

    for (size_t i = 0; i < samples.size(); ++i)
    {
        const auto& s = samples[i];
        const auto sent = withPrediction (s.pose, s.time);
        const auto plain = without (s.pose, s.time);

        // Constant velocity: the step from the last sent pose to this one, carried on.
        auto extrapolated = plain;

        if (beforeTime >= 0.0 && s.time > beforeTime && s.time - beforeTime <= PosePredictor::longestGapSeconds)
        {
            const auto step = RotationMath::rotationVector (Orientation::relativeTo (before, plain));
            const auto ahead = RotationMath::scaled (step, horizon / (s.time - beforeTime));
            extrapolated = Orientation::multiply (plain, RotationMath::fromRotationVector (ahead));
        }

        before = plain;
        beforeTime = s.time;

        if (s.time + horizon > end)
            break;

        if (broken[i])
        {
            ++into.leftOut;
            continue;
        }

        const auto target = recordedAt (samples, cursor, s.time + horizon);
        const auto error = [&target] (const Quaternion& q) { return juce::radiansToDegrees (RotationMath::angleBetween (q, target)); };
        into.predicted.degrees.push_back (error (sent));
        into.off.degrees.push_back (error (plain));
        into.constantVelocity.degrees.push_back (error (extrapolated));
    }
}

const char* met (bool ok) { return ok ? "met" : "NOT MET"; }

void printRecordings (const std::vector<PredictionRecordings::Recording>& recordings)
{
    double seconds = 0.0;

    for (const auto& r : recordings)
        seconds += r.samples.back().time - r.samples.front().time;

    std::printf ("Prediction on %zu recordings of real head motion, %.1f minutes in all\n", recordings.size(), seconds / 60.0);

    for (const auto smoothing : { false, true })
    {
        std::printf ("\nsmoothing %s%s\n", smoothing ? "medium" : "off", smoothing ? "" : " (the goals are read from these)");
        std::printf ("%6s %10s | %8s %8s | %8s %8s %6s %6s | %8s %8s %6s %6s\n", "N ms", "left out", "off rms", "off p95",
                     "pred rms", "pred p95", "ratio", "ratio", "cv rms", "cv p95", "ratio", "ratio");

        for (const auto horizonMs : horizonsMs)
        {
            Replay all;
            size_t count = 0;

            for (const auto& r : recordings)
                replay (r.samples, horizonMs / 1000.0, smoothing, all);

            count = all.off.degrees.size();
            const auto offRms = all.off.rms(), offP95 = all.off.percentile95();
            const auto rmsRatio = all.predicted.rms() / offRms, p95Ratio = all.predicted.percentile95() / offP95;
            const auto cvRms = all.constantVelocity.rms() / offRms, cvP95 = all.constantVelocity.percentile95() / offP95;

            std::printf ("%6.0f %4zu/%-5zu | %8.3f %8.3f | %8.3f %8.3f %6.3f %6.3f | %8.3f %8.3f %6.3f %6.3f\n", horizonMs,
                         all.leftOut, all.leftOut + count, offRms, offP95, all.predicted.rms(), all.predicted.percentile95(),
                         rmsRatio, p95Ratio, all.constantVelocity.rms(), all.constantVelocity.percentile95(), cvRms, cvP95);

            if (horizonMs == 50.0 && ! smoothing)
                std::printf ("       goals at 50 ms: rms ratio %.3f <= 0.38 %s; p95 ratio %.3f <= 0.30 %s; "
                             "better than constant velocity (%.3f, %.3f) %s\n",
                             rmsRatio, met (rmsRatio <= 0.38), p95Ratio, met (p95Ratio <= 0.30), cvRms, cvP95,
                             met (rmsRatio < cvRms && p95Ratio < cvP95));
        }
    }

    std::printf ("\n%-40s %8s %8s %8s %8s\n", "per recording, smoothing off, 50 ms", "off rms", "pred rms", "ratio", "cv ratio");

    for (const auto& r : recordings)
    {
        Replay one;
        replay (r.samples, 0.05, false, one);
        std::printf ("%-40s %8.3f %8.3f %8.3f %8.3f\n", r.name.c_str(), one.off.rms(), one.predicted.rms(),
                     one.predicted.rms() / one.off.rms(), one.constantVelocity.rms() / one.off.rms());
    }
}


struct NoNoise
{
    double jitterRatio = 0.0, overshoot = 0.0, settleMs = 0.0;
};

constexpr double stopSpeed = 200.0, noNoiseHorizon = 0.05, settledWithin = 0.5;

// The rest-turn-rest trace (smoothing medium), seeds 1 to 8, with and without prediction
// 50 ms: the worst of each figure, printed seed by seed when asked.
NoNoise noNoiseFigures (const PathMaker& makePath, bool print)
{
    constexpr unsigned seeds = 8;
    constexpr double stopTime = 10.45, finalYaw = 90.0;

    if (print)
    {
        std::printf ("\nNo noise made: 100 Hz, intervals +-30 %%, 0.3 degrees of noise, smoothing medium, prediction 50 ms\n");
        std::printf ("%5s %14s %14s %8s | %10s %10s %11s\n", "seed", "jitter smooth", "jitter +pred", "ratio", "overshoot",
                     "settled ms", "lead before");
    }

    NoNoise worst;

    for (unsigned seed = 1; seed <= seeds; ++seed)
    {
        const auto trace = MotionTraces::restTurnRest (seed);
        const auto a = SmoothingFigures::measure (trace, makePath (true, 0.0));
        auto predicted = makePath (true, noNoiseHorizon);
        double overshoot = 0.0, leadBefore = 0.0, lastOutside = stopTime;

        const auto p = SmoothingFigures::measure (trace, [&] (const Quaternion& q, double t)
        {
            const auto out = predicted (q, t);

            // Once the head has stopped; until then a pose sent its full lead ahead of a
            // steady turn is beyond the final pose by up to speed times horizon, which no
            // prediction can know better (printed as the lead before the stop).
            const auto beyond = MotionTraces::yawDegrees (out) - finalYaw;

            if (t < stopTime)
            {
                leadBefore = std::max (leadBefore, beyond);
            }
            else
            {
                overshoot = std::max (overshoot, beyond);

                if (std::abs (beyond) > settledWithin)
                    lastOutside = t;
            }

            return out;
        });

        const auto ratio = p.outputJitter / a.outputJitter;
        const auto settleMs = (lastOutside - stopTime) * 1000.0;

        if (print)
            std::printf ("%5u %14.4f %14.4f %8.3f | %10.2f %10.1f %11.2f\n", seed, a.outputJitter, p.outputJitter, ratio,
                         overshoot, settleMs, leadBefore);

        worst.jitterRatio = std::max (worst.jitterRatio, ratio);
        worst.overshoot = std::max (worst.overshoot, overshoot);
        worst.settleMs = std::max (worst.settleMs, settleMs);
    }

    return worst;
}

void printNoNoiseMade()
{
    const auto worst = noNoiseFigures (stagesPath, true);
    const auto overshootGoal = 0.5 * stopSpeed * noNoiseHorizon;
    std::printf ("worst: jitter at rest %.3f x smoothing alone (goal <= 1.5: %s); overshoot after the stop %.2f degrees "
                 "(goal <= %.1f: %s); within %.1f degrees of the final pose %.1f ms after the stop (goal <= 100: %s)\n",
                 worst.jitterRatio, met (worst.jitterRatio <= 1.5), worst.overshoot, overshootGoal,
                 met (worst.overshoot <= overshootGoal), settledWithin, worst.settleMs, met (worst.settleMs <= 100.0));
}

// Each of the predictor's numbers in turn over a few values, the others as they are: the
// figures at 50 ms (smoothing off, every recording) and the worst of the no-noise ones.
using Tuning = PosePredictor::Tuning;

struct Knob
{
    const char* name;
    double Tuning::*member;
    std::vector<double> values;
};

const std::vector<Knob>& tuningKnobs()
{
    static const std::vector<Knob> knobs {
        { "quickeningCutoffHz", &Tuning::quickeningCutoffHz, { 4.0, 8.0, 12.0, 16.0, 25.0, 40.0, 1000.0 } },
        { "slowingCutoffHz", &Tuning::slowingCutoffHz, { 12.0, 25.0, 50.0, 100.0, 300.0, 1000.0 } },
        { "restSpeedDegrees", &Tuning::restSpeedDegrees, { 0.0, 2.0, 5.0, 10.0, 20.0, 40.0 } },
        { "fastSpeedDegrees", &Tuning::fastSpeedDegrees, { 0.0, 160.0, 220.0, 260.0, 300.0, 400.0 } },
        { "farDegrees", &Tuning::farDegrees, { 0.0, 40.0, 75.0, 120.0 } },
        { "turnSpeedDegrees", &Tuning::turnSpeedDegrees, { 20.0, 50.0, 100.0, 150.0 } },
        { "steadinessCutoffHz", &Tuning::steadinessCutoffHz, { 2.0, 5.0, 10.0 } },
        { "unsteady", &Tuning::unsteady, { 0.0, 0.3, 0.45, 0.6 } },
        { "steady", &Tuning::steady, { 0.6, 0.8, 0.95 } },
        { "accelerationWeight", &Tuning::accelerationWeight, { 0.0, 0.25, 0.5, 0.75, 1.0 } },
        { "accelerationCutoffHz", &Tuning::accelerationCutoffHz, { 2.0, 5.0, 10.0 } },
        { "brakingCutoffHz", &Tuning::brakingCutoffHz, { 2.0, 5.0, 8.0, 20.0, 1000.0 } },
    };

    return knobs;
}

// The figures at 50 ms (smoothing off, every recording) and the worst no-noise ones,
// for the predictor with these numbers.
void printTried (const std::vector<PredictionRecordings::Recording>& recordings, const Tuning& tuning, const char* name,
                 double value, bool inForce = false)
{
    const PathMaker maker = [tuning] (bool smoothing, double horizon) { return tunedPath (smoothing, horizon, tuning); };
    Replay all;

    for (const auto& r : recordings)
        replay (r.samples, 0.05, false, all, maker);

    const auto noise = noNoiseFigures (maker, false);
    std::printf ("%-26s %8g | %8.3f %8.3f | %8.3f %10.2f %10.1f%s\n", name, value,
                 recordings.empty() ? 0.0 : all.predicted.rms() / all.off.rms(),
                 recordings.empty() ? 0.0 : all.predicted.percentile95() / all.off.percentile95(), noise.jitterRatio,
                 noise.overshoot, noise.settleMs, inForce ? "  (in force)" : "");
}

// Each of the predictor's numbers in turn over a few values, the others as they are.
void printSweep (const std::vector<PredictionRecordings::Recording>& recordings, const Tuning& base)
{

    std::printf ("\nThe predictor's numbers, one at a time (50 ms, smoothing off; no-noise figures worst of 8 seeds)\n");
    std::printf ("%-26s %8s | %8s %8s | %8s %10s %10s\n", "number", "value", "rms", "p95", "jitter", "overshoot", "settle ms");

    for (const auto& knob : tuningKnobs())
    {
        for (const auto value : knob.values)
        {
            auto tuning = base;
            tuning.*(knob.member) = value;
            printTried (recordings, tuning, knob.name, value, base.*(knob.member) == value);
        }
    }
}
} // namespace

int main (int argc, char** argv)
{
    std::vector<std::string> files;
    bool sweep = false, triedOnly = false;
    Tuning tuning;

    // --sweep: each number in turn; --try name=value: from other numbers than those in
    // force (several may be given), for tuning; --tried: only the figures of those.
    for (int i = 1; i < argc; ++i)
    {
        const std::string argument (argv[i]);

        if (argument == "--sweep")
        {
            sweep = true;
        }
        else if (argument == "--tried")
        {
            triedOnly = true;
        }
        else if (argument == "--try" && i + 1 < argc)
        {
            const std::string setting (argv[++i]);
            const auto equals = setting.find ('=');

            for (const auto& knob : tuningKnobs())
                if (setting.substr (0, equals) == knob.name)
                    tuning.*(knob.member) = std::stod (setting.substr (equals + 1));
        }
        else
        {
            files.emplace_back (argument);
        }
    }

    if (files.empty())
        files = PredictionRecordings::listIn (VANTOREL_SOURCE_DIR "/bench/motion/recordings");

    std::vector<PredictionRecordings::Recording> recordings;

    for (const auto& f : files)
    {
        auto r = PredictionRecordings::readRecording (f);

        if (r.error.empty())
            recordings.push_back (std::move (r));
        else
            std::printf ("left out: %s\n", r.error.c_str());
    }

    if (triedOnly)
    {
        printTried (recordings, tuning, "tried", 0.0);
        return 0;
    }

    if (recordings.empty())
        std::printf ("No recordings found in bench/motion/recordings: no figures on real head motion.\n");
    else
        printRecordings (recordings);

    printNoNoiseMade();

    if (sweep)
        printSweep (recordings, tuning);

    return 0;
}

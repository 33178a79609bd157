// The smoothing filter beside an exponential moving average on the same synthetic
// traces: 100 Hz with intervals jittered by +-30 %, 0.3 degrees of noise, 10 s at rest,
// a turn of 90 degrees at 200 degrees a second, 3 s at rest, several seeds. For each
// strength it prints the jitter at rest (standard deviation of yaw from 2 s to 10 s,
// input over output), the lag in the middle half of the turn, and the lag of an
// average whose time constant leaves the same jitter at rest. Then it times the
// filter per sample.

#include "support/SmoothingFigures.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace
{
constexpr unsigned seeds = 8;

struct Named
{
    const char* name;
    OneEuroFilter::Strength strength;
};

const Named strengths[] = { { "light", OneEuroFilter::Strength::light },
                            { "medium", OneEuroFilter::Strength::medium },
                            { "strong", OneEuroFilter::Strength::strong } };

void printFigures()
{
    std::printf ("%-7s %5s  %12s %9s  %16s %9s\n", "", "seed", "jitter ratio", "lag ms", "average's lag ms",
                 "lag ratio");

    for (const auto& s : strengths)
    {
        double worstRatio = 1.0e9, worstLag = 0.0, worstAverageLag = 1.0e9, worstLagRatio = 0.0;

        for (unsigned seed = 1; seed <= seeds; ++seed)
        {
            const auto trace = MotionTraces::restTurnRest (seed);
            const auto filtered = SmoothingFigures::oneEuro (trace, OneEuroFilter::settingsFor (s.strength));
            const auto average = SmoothingFigures::movingAverageWithJitter (trace, filtered.outputJitter);
            const auto ratio = filtered.inputJitter / filtered.outputJitter;

            std::printf ("%-7s %5u  %12.2f %9.2f  %16.1f %9.3f\n", s.name, seed, ratio, filtered.lagMs,
                         average.lagMs, filtered.lagMs / average.lagMs);

            worstRatio = std::min (worstRatio, ratio);
            worstLag = std::max (worstLag, filtered.lagMs);
            worstAverageLag = std::min (worstAverageLag, average.lagMs);
            worstLagRatio = std::max (worstLagRatio, filtered.lagMs / average.lagMs);
        }

        std::printf ("%-7s worst: jitter drops %.2fx, lag %.2f ms; average's lag at least %.1f ms; "
                     "lag ratio at most %.3f\n\n",
                     s.name, worstRatio, worstLag, worstAverageLag, worstLagRatio);
    }

    std::fflush (stdout);
}

void oneEuroPerSample (benchmark::State& state)
{
    const auto trace = MotionTraces::restTurnRest (1);
    OneEuroFilter filter;

    for (auto _ : state)
    {
        filter.reset();

        for (const auto& s : trace)
            benchmark::DoNotOptimize (filter.process (s.sample, s.time));
    }

    state.SetItemsProcessed ((int64_t) state.iterations() * (int64_t) trace.size());
}

BENCHMARK (oneEuroPerSample);
} // namespace

int main (int argc, char** argv)
{
    printFigures();

    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

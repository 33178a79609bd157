#include "support/IgnoreXErrors.h"
#include "support/PumpUntil.h"
#include "window/options/OptionsWindow.h"

#include <EmbeddedResources.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using Page = OptionsComponent::Page;
using TestSupport::pumpUntil;

namespace
{
struct IgnoreXErrors : ::testing::Environment
{
    void SetUp() override   { TestSupport::ignoreXErrors(); }
};

[[maybe_unused]] const auto* const ignoreXErrors = ::testing::AddGlobalTestEnvironment (std::make_unique<IgnoreXErrors>().release());

const juce::Colour darkColour { 0xff1d1d1d }, lightColour { 0xffd1dbf4 }, accentColour { 0xff6580c8 }, onColour { 0xff65c89e };

juce::Font segoe()
{
    return juce::Font (juce::Typeface::createSystemTypefaceFor (EmbeddedResources::segoeui_ttf,
                                                                (size_t) EmbeddedResources::segoeui_ttfSize));
}

juce::Colour nearestTheme (juce::Colour c)
{
    auto best = darkColour;
    const auto distance = [c] (juce::Colour t)
    {
        return std::abs (c.getRed() - t.getRed()) + std::abs (c.getGreen() - t.getGreen()) + std::abs (c.getBlue() - t.getBlue());
    };

    for (auto t : { accentColour, lightColour, onColour })
        if (distance (t) < distance (best))
            best = t;

    return best;
}

/** Whether a column shows the colour within two pixels of a row (a line two pixels
    wide, anti-aliased, covers its row whatever its fraction). */
bool showsAt (const juce::Image& image, int x, float row, juce::Colour colour)
{
    for (int y = (int) std::floor (row) - 2; y <= (int) std::ceil (row) + 2; ++y)
        if (nearestTheme (image.getPixelAt (x, y)) == colour)
            return true;

    return false;
}

/** Counts its ticks: a timer started after the plot's, at the plot's rate, which has
    ticked a few times only once the plot's (were it running) has too. */
struct Ticks  : juce::Timer
{
    void timerCallback() override   { ++count; }
    int count = 0;
};

/** An Options window over a state of its own, its plot fed by the test. */
struct PlotWindow
{
    PlotWindow()
    {
        auto& plot = window.getOptions().getMotionPlot();
        plot.onWatch = [this] (bool watch) { watches.push_back (watch); };
        plot.readMotion = [this] (MotionHistory& history)
        {
            ++reads;

            for (const auto& s : toHand)
                history.add (s);

            const auto handed = toHand.size();
            toHand.clear();
            return handed;
        };
    }

    ~PlotWindow()   { window.setVisible (false); }

    OptionsComponent& options()   { return window.getOptions(); }
    MotionPlotView& plot()        { return window.getOptions().getMotionPlot(); }

    ConfigState state;
    VantorelLookAndFeel lookAndFeel;
    OptionsWindow window { state, lookAndFeel, segoe(), segoe() };
    std::vector<bool> watches;
    std::vector<MotionSample> toHand;
    int reads = 0;
};
} // namespace

TEST (MotionPlotView, WatchesTheEngineOnlyWhileItsPageShowsInAnOpenWindow)
{
    PlotWindow w;
    const auto readsStop = [&w]
    {
        // Once a timer of the plot's rate, started now, has ticked three times, a
        // running plot would have read again.
        const auto readsBefore = w.reads;
        Ticks ticks;
        ticks.startTimerHz (MotionPlotView::frameRateHz);
        return pumpUntil ([&] { return ticks.count >= 3; }) && w.reads == readsBefore;
    };

    // Made hidden, opened on another page: not watching, not reading.
    w.options().showPage (Page::general);
    w.window.open();
    ASSERT_TRUE (pumpUntil ([&] { return w.window.isShowing(); }));
    EXPECT_TRUE (w.watches.empty());
    EXPECT_TRUE (readsStop()) << "read while the Motion page was not shown";

    // The Motion page: watching, reading on the plot's timer.
    w.options().showPage (Page::motion);
    EXPECT_EQ (w.watches, std::vector<bool> ({ true }));
    EXPECT_TRUE (w.plot().isWatching());
    EXPECT_TRUE (pumpUntil ([&] { return w.reads >= 3; }));

    // Another page: the watch and the timer stop.
    w.options().showPage (Page::mounting);
    EXPECT_EQ (w.watches, std::vector<bool> ({ true, false }));
    EXPECT_TRUE (readsStop()) << "read after the page was left";

    // Back, then the window closed: the same.
    w.options().showPage (Page::motion);
    EXPECT_TRUE (pumpUntil ([&] { return w.reads >= 4; }));
    w.window.closeButtonPressed();
    EXPECT_EQ (w.watches, std::vector<bool> ({ true, false, true, false }));
    EXPECT_FALSE (w.plot().isWatching());
    EXPECT_TRUE (readsStop()) << "read after the window was closed";

    // Opened again on the Motion page it shows: watching again.
    w.window.open();
    EXPECT_EQ (w.watches, std::vector<bool> ({ true, false, true, false, true }));
}

TEST (MotionPlotView, DrawsEachAngleInAndOutWhereItsDegreesAreInThePalette)
{
    PlotWindow w;
    w.options().showPage (Page::motion);
    w.window.open();
    ASSERT_TRUE (pumpUntil ([&] { return w.plot().isWatching(); }));

    // Four seconds at 50 Hz: in at yaw 40, pitch 0, roll -30; out turned back to yaw 10, roll 0.
    for (int i = 0; i <= 200; ++i)
        w.toHand.push_back ({ 100.0 + i * 0.02, Orientation::fromEulerAngles (40.0, 0.0, -30.0),
                              Orientation::fromEulerAngles (10.0, 0.0, 0.0) });

    const auto readsBefore = w.reads;
    ASSERT_TRUE (pumpUntil ([&] { return w.toHand.empty() && w.reads > readsBefore; }));

    const auto image = w.options().createComponentSnapshot (w.options().getLocalBounds());
    const auto bounds = w.plot().getBounds().toFloat();
    const MotionPlot::Area whole { bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight() };

    // Both strips that move hold 40 and -30 in their +-45 scale; pitch's 0 in +-5.
    struct Expected
    {
        MotionPlot::Angle angle;
        float halfRange, in, out;
    };

    for (const auto e : { Expected { MotionPlot::Angle::yaw, 45.0f, 40.0f, 10.0f },
                          Expected { MotionPlot::Angle::roll, 45.0f, -30.0f, 0.0f } })
    {
        SCOPED_TRACE (MotionPlot::nameOf (e.angle));
        const auto strip = MotionPlot::stripArea (whole, e.angle);

        // The last four seconds, at 3.5, 2 and 0.5 s before the newest.
        for (const auto secondsAgo : { 3.5, 2.0, 0.5 })
        {
            const auto x = (int) MotionPlot::xFor (104.0 - secondsAgo, 104.0, strip);
            EXPECT_TRUE (showsAt (image, x, MotionPlot::yFor (e.in, e.halfRange, strip), accentColour))
                << "no in trace at x " << x << ", " << e.in << " degrees";
            EXPECT_TRUE (showsAt (image, x, MotionPlot::yFor (e.out, e.halfRange, strip), onColour))
                << "no out trace at x " << x << ", " << e.out << " degrees";
            EXPECT_FALSE (showsAt (image, x, MotionPlot::yFor (e.in, e.halfRange, strip), onColour))
                << "out drawn where in is, x " << x;
        }

        // Before the first sample, nothing.
        const auto before = (int) MotionPlot::xFor (98.0, 104.0, strip);
        EXPECT_FALSE (showsAt (image, before, MotionPlot::yFor (e.in, e.halfRange, strip), accentColour));
    }

    // Pitch: the same in both, out drawn over in along the middle.
    const auto pitch = MotionPlot::stripArea (whole, MotionPlot::Angle::pitch);
    const auto x = (int) MotionPlot::xFor (102.0, 104.0, pitch);
    EXPECT_TRUE (showsAt (image, x, pitch.y + pitch.height / 2.0f, onColour));
}

TEST (MotionPlotView, TheLegendNamesTheStagesTheSettingsSwitchOn)
{
    ConfigState state;
    VantorelLookAndFeel lookAndFeel;
    OptionsComponent options (state, lookAndFeel, segoe(), segoe());
    const auto& plot = options.getMotionPlot();
    EXPECT_EQ (plot.getOutLegend(), "out: after Reset");

    state.setField (ConfigFields::smoothing, SmoothingStrength::medium);
    EXPECT_EQ (plot.getOutLegend(), "out: after smoothing, Reset");

    state.setField (ConfigFields::driftPull, true);
    state.setField (ConfigFields::mountingRotation, juce::String ("0.9239, 0.3827, 0, 0"));
    EXPECT_EQ (plot.getOutLegend(), "out: after mounting, smoothing, Reset, drift pull");
}

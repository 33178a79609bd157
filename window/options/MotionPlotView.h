#pragma once

#include "logic/motionview/MotionPlot.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <vector>

/**
    The Motion page's plot: the last ten seconds of yaw, pitch and roll, each as the
    tracker sent it ("in") and as it goes out after every stage ("out"), under a
    legend naming the stages that are on. MotionPlot says where everything goes; this
    only strokes it.

    It watches the engine only while it shows (on the Motion page of an open Options
    window): then onWatch (true), and a timer at frameRateHz reads the samples that
    came and redraws when any did; hidden, onWatch (false) and no timer at all.

    [message thread] only.
*/
class MotionPlotView : public juce::Component,
                       private juce::Timer
{
public:
    explicit MotionPlotView (const juce::Font& font);
    ~MotionPlotView() override;

    /** Switches the engine's watch (TrackingEngine::watchMotion). */
    std::function<void (bool watch)> onWatch;

    /** Adds the samples that came since the last call to the history and says how
        many (TrackingEngine::readMotion). */
    std::function<std::size_t (MotionHistory& history)> readMotion;

    /** The legend names the stages these settings switch on. */
    void showStages (const MotionSettings& motion);

    /** The legend's line for out, as shown. */
    const juce::String& getOutLegend() const noexcept   { return outLegend; }

    /** True while it shows and watches. */
    bool isWatching() const noexcept   { return watching; }

    /** At most this many redraws a second. */
    static constexpr int frameRateHz = 30;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    /** Tells the plot when it starts or stops showing: its page, or the window, shown or hidden. */
    struct ShowingWatcher  : public juce::ComponentMovementWatcher
    {
        explicit ShowingWatcher (MotionPlotView& p) : ComponentMovementWatcher (&p), plot (p) {}
        void componentMovedOrResized (bool, bool) override {}
        void componentPeerChanged() override                { plot.followShowing(); }
        void componentVisibilityChanged() override          { plot.followShowing(); }
        MotionPlotView& plot;
    };

    void followShowing();
    void timerCallback() override;
    /** The traces from the history, for the plot's size. */
    void layOut();
    static void paintTrace (juce::Graphics& g, const std::vector<MotionPlot::Point>& points, juce::Colour colour);

    const juce::Font font;
    juce::String outLegend;
    MotionHistory history;
    std::array<float, 3> halfRanges {};
    std::array<std::vector<MotionPlot::Point>, 6> traces;   // yaw in, yaw out, pitch in, ...
    bool watching = false;
    ShowingWatcher showingWatcher { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MotionPlotView)
};

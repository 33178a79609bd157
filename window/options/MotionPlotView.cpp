#include "window/options/MotionPlotView.h"

#include "window/look/Palette.h"
#include "window/look/WholeText.h"

namespace
{
    // The legend's colours are the traces': in as the page's accent, out as "on".
    const juce::Colour inColour = Palette::accent, outColour = Palette::on;

    MotionPlot::Area toArea (juce::Rectangle<float> r)   { return { r.getX(), r.getY(), r.getWidth(), r.getHeight() }; }
    juce::Rectangle<float> toRectangle (const MotionPlot::Area& a)   { return { a.x, a.y, a.width, a.height }; }
}

MotionPlotView::MotionPlotView (const juce::Font& fontToUse)
    : font (fontToUse), outLegend (MotionPlot::outLegend ({}))
{
    setInterceptsMouseClicks (false, false);
    // It fills its own background, so a redraw never paints the page behind it.
    setOpaque (true);

    for (auto& points : traces)
        points.reserve (MotionHistory::capacity + 64);
}

MotionPlotView::~MotionPlotView()
{
    stopTimer();
}

void MotionPlotView::showStages (const MotionSettings& motion)
{
    const auto legend = MotionPlot::outLegend (motion);

    if (legend != outLegend)
    {
        outLegend = legend;
        repaint();
    }
}

void MotionPlotView::followShowing()
{
    const auto showing = isShowing();

    if (showing == watching)
        return;

    watching = showing;

    if (showing)
    {
        // What came while nobody watched is not shown: the traces start now.
        history.clear();
        layOut();
        startTimerHz (frameRateHz);
    }
    else
    {
        stopTimer();
    }

    if (onWatch != nullptr)
        onWatch (showing);

    repaint();
}

void MotionPlotView::timerCallback()
{
    // Nothing new, nothing to draw again: a tracker that stops costs no repaints.
    if (readMotion == nullptr || readMotion (history) == 0)
        return;

    // The strips alone: the legend changes only with the settings.
    layOut();
    repaint (getLocalBounds().withTrimmedTop ((int) MotionPlot::legendHeight));
}

void MotionPlotView::resized()
{
    layOut();
}

void MotionPlotView::layOut()
{
    const auto whole = toArea (getLocalBounds().toFloat());

    for (size_t a = 0; a < MotionPlot::angles.size(); ++a)
    {
        const auto angle = MotionPlot::angles[a];
        const auto strip = MotionPlot::stripArea (whole, angle);
        halfRanges[a] = MotionPlot::halfRangeFor (history, angle);
        MotionPlot::trace (history, angle, MotionPlot::Trace::in, halfRanges[a], strip, traces[2 * a]);
        MotionPlot::trace (history, angle, MotionPlot::Trace::out, halfRanges[a], strip, traces[2 * a + 1]);
    }
}

void MotionPlotView::paint (juce::Graphics& g)
{
    g.fillAll (Palette::dark);
    const auto whole = toArea (getLocalBounds().toFloat());
    const auto lineHeight = (int) (MotionPlot::legendHeight / 2.0f);
    g.setFont (font.withPointHeight (12.0f));

    const auto legend = getLocalBounds().withHeight (lineHeight);
    g.setColour (inColour);
    WholeText::draw (g, MotionPlot::inLegend, legend, juce::Justification::centredLeft);
    g.setColour (outColour);
    WholeText::draw (g, outLegend, legend.translated (0, lineHeight), juce::Justification::centredLeft);

    for (size_t a = 0; a < MotionPlot::angles.size(); ++a)
    {
        const auto angle = MotionPlot::angles[a];
        const auto strip = toRectangle (MotionPlot::stripArea (whole, angle));

        // Frame and zero line faint, nearer the background than any trace's colour.
        g.setColour (Palette::light.withAlpha (0.2f));
        g.drawRect (strip, 1.0f);
        g.setColour (Palette::light.withAlpha (0.15f));
        g.drawHorizontalLine ((int) strip.getCentreY(), strip.getX(), strip.getRight());

        // Out over in: where a stage changes nothing, out covers in.
        {
            const juce::Graphics::ScopedSaveState clipped (g);
            g.reduceClipRegion (strip.toNearestInt());
            paintTrace (g, traces[2 * a], inColour);
            paintTrace (g, traces[2 * a + 1], outColour);
        }

        // The angle and its scale over the traces, on a backing that keeps it legible.
        const auto scale = juce::String (MotionPlot::nameOf (angle)) + juce::String (juce::CharPointer_UTF8 (" \xc2\xb1"))
                         + juce::String (halfRanges[a], 0) + juce::String (juce::CharPointer_UTF8 ("\xc2\xb0"));
        // Smaller in the short strips of a page with many controls.
        g.setFont (font.withPointHeight (juce::jmin (12.0f, strip.getHeight() * 0.6f)));
        const auto& f = g.getCurrentFont();
        const auto label = strip.toNearestInt().reduced (1)
                               .withSize (juce::roundToInt (f.getStringWidthFloat (scale)) + 8, juce::roundToInt (f.getHeight()) + 2);
        g.setColour (Palette::dark.withAlpha (0.75f));
        g.fillRect (label);
        g.setColour (Palette::light);
        WholeText::draw (g, scale, label.withTrimmedLeft (4), juce::Justification::centredLeft);
    }
}

void MotionPlotView::paintTrace (juce::Graphics& g, const std::vector<MotionPlot::Point>& points, juce::Colour colour)
{
    g.setColour (colour);

    // Each step as the block of pixels it spans, two pixels thick, as a scope draws
    // it: far cheaper than a stroked path, and it is redrawn up to frameRateHz.
    for (size_t i = 1; i < points.size(); ++i)
    {
        if (points[i].startsLine)
            continue;

        const auto& from = points[i - 1];
        const auto& to = points[i];
        const auto left = juce::roundToInt (from.x), right = juce::jmax (left + 1, juce::roundToInt (to.x));
        const auto top = juce::roundToInt (juce::jmin (from.y, to.y) - 1.0f);
        const auto bottom = juce::roundToInt (juce::jmax (from.y, to.y) + 1.0f);
        g.fillRect (left, top, right - left, juce::jmax (2, bottom - top));
    }
}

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

    layOut();
    repaint();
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
    const auto whole = toArea (getLocalBounds().toFloat());
    const auto lineHeight = MotionPlot::legendHeight / 2.0f;
    g.setFont (font.withPointHeight (12.0f));

    const auto legend = getLocalBounds().withHeight ((int) lineHeight);
    g.setColour (inColour);
    WholeText::draw (g, MotionPlot::inLegend, legend, juce::Justification::centredLeft);
    g.setColour (outColour);
    WholeText::draw (g, outLegend, legend.translated (0, (int) lineHeight), juce::Justification::centredLeft);

    for (size_t a = 0; a < MotionPlot::angles.size(); ++a)
    {
        const auto angle = MotionPlot::angles[a];
        const auto strip = toRectangle (MotionPlot::stripArea (whole, angle));

        // Frame and zero line faint, nearer the background than any trace's colour.
        g.setColour (Palette::light.withAlpha (0.2f));
        g.drawRect (strip, 1.0f);
        g.setColour (Palette::light.withAlpha (0.15f));
        g.drawHorizontalLine ((int) strip.getCentreY(), strip.getX(), strip.getRight());

        g.setColour (Palette::light);
        const auto scale = juce::String (MotionPlot::nameOf (angle)) + juce::String (juce::CharPointer_UTF8 (" \xc2\xb1"))
                         + juce::String (halfRanges[a], 0) + juce::String (juce::CharPointer_UTF8 ("\xc2\xb0"));
        WholeText::draw (g, scale, strip.reduced (4.0f, 2.0f).toNearestInt(), juce::Justification::topLeft);

        const juce::Graphics::ScopedSaveState clipped (g);
        g.reduceClipRegion (strip.toNearestInt());

        // Out over in: where a stage changes nothing, out covers in.
        for (auto which : { MotionPlot::Trace::in, MotionPlot::Trace::out })
        {
            const auto& points = traces[2 * a + (which == MotionPlot::Trace::out ? 1 : 0)];
            juce::Path path;

            for (const auto& p : points)
            {
                if (p.startsLine)
                    path.startNewSubPath (p.x, p.y);
                else
                    path.lineTo (p.x, p.y);
            }

            g.setColour (which == MotionPlot::Trace::in ? inColour : outColour);
            g.strokePath (path, juce::PathStrokeType (2.0f));
        }
    }
}

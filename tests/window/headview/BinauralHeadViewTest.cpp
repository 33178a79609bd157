#include <gtest/gtest.h>

#include "window/headview/BinauralHeadView.h"
#include "resources/NamedResource.h"
#include "support/CannotRun.h"
#include "support/IgnoreXErrors.h"
#include "support/PumpUntil.h"
#include "support/RotationMatrices.h"

#include <array>
#include <cmath>
#include <mutex>
#include <optional>

using namespace juce::gl;

namespace
{
    constexpr int viewSize = 200;
    const juce::Colour clearColour { 0xffd1dbf4 };

    /** One rendered frame, top row first. */
    struct Frame
    {
        int width = 0, height = 0;
        std::vector<juce::uint8> rgba;
        std::vector<float> depth;

        juce::Colour colourAt (int x, int y) const
        {
            const auto* p = &rgba[(size_t) (4 * (y * width + x))];
            return juce::Colour (p[0], p[1], p[2], p[3]);
        }

        bool isHead (int x, int y) const { return colourAt (x, y) != clearColour; }

        /** Eye distance of the nearest surface at a pixel (inverting the 4.5..30 frustum). */
        float distanceAt (int x, int y) const
        {
            constexpr float n = 4.5f, f = 30.0f;
            const auto ndc = 2.0f * depth[(size_t) (y * width + x)] - 1.0f;
            return 2.0f * f * n / ((f + n) - ndc * (f - n));
        }
    };

    /** Where the head's pixels are, and its nearest visible point. */
    struct Silhouette
    {
        int left = 1 << 20, right = -1, top = 1 << 20, bottom = -1;
        float rowAtRight = -1;                  // mean row of the rightmost column
        float topBandX = -1, bottomBandX = -1;  // mean column of the top and bottom quarters
        float nearest = 1.0e9f;
        int nearestX = -1, nearestY = -1;
        int count = 0;
    };

    Silhouette findSilhouette (const Frame& frame)
    {
        Silhouette s;

        for (int y = 0; y < frame.height; ++y)
        {
            for (int x = 0; x < frame.width; ++x)
            {
                if (! frame.isHead (x, y))
                    continue;

                ++s.count;
                s.left = std::min (s.left, x);
                s.right = std::max (s.right, x);
                s.top = std::min (s.top, y);
                s.bottom = std::max (s.bottom, y);

                if (frame.distanceAt (x, y) < s.nearest)
                {
                    s.nearest = frame.distanceAt (x, y);
                    s.nearestX = x;
                    s.nearestY = y;
                }
            }
        }

        if (s.count == 0)
            return s;

        const auto meanColumn = [&] (int fromRow, int toRow)
        {
            float sum = 0.0f;
            int n = 0;

            for (int y = fromRow; y <= toRow; ++y)
                for (int x = s.left; x <= s.right; ++x)
                    if (frame.isHead (x, y))
                        sum += (float) x, ++n;

            return sum / (float) std::max (1, n);
        };

        float sum = 0.0f;
        int n = 0;

        for (int y = s.top; y <= s.bottom; ++y)
            if (frame.isHead (s.right, y))
                sum += (float) y, ++n;

        s.rowAtRight = sum / (float) n;

        const auto quarter = (s.bottom - s.top) / 4;
        s.topBandX = meanColumn (s.top, s.top + quarter);
        s.bottomBandX = meanColumn (s.bottom - quarter, s.bottom);
        return s;
    }

    using namespace RotationMatrices;

    /** Where a model point lands on screen, worked out from the program's convention, not
        from the renderer's matrices. The model's nose is at +z and its crown at +y, so in
        the program's frame (x right, y forward, z up) a model point (mx, my, mz) is
        (-mx, mz, my). The pose is the one the engine's angles stand for: yaw (turning right
        is clockwise seen from above), then roll about the turned y, then pitch about the
        turned x. The picture shows the head from behind, as the window does: screen right
        is +x, screen up is +z. Only the framing is the renderer's choice, taken as literal
        numbers: the model's units scaled by 0.2, the eye 5 units behind the head's centre,
        seeing +-1 at 4.5.
    */
    struct Projected { float x, y, distance; };

    Projected project (std::array<float, 3> p, float roll, float pitch, float yaw)
    {
        const auto pose = turnAbout (2, -yaw) * turnAbout (1, roll) * turnAbout (0, pitch);
        const double head[] = { -0.2 * p[0], 0.2 * p[2], 0.2 * p[1] };
        double v[3] = {};

        for (size_t r = 0; r < 3; ++r)
            for (size_t k = 0; k < 3; ++k)
                v[r] += pose[r][k] * head[k];

        const auto distance = 5.0 + v[1];
        return { (float) ((4.5 * v[0] / distance + 1.0) * 0.5 * viewSize),
                 (float) ((1.0 - 4.5 * v[2] / distance) * 0.5 * viewSize),
                 (float) distance };
    }

    const std::vector<std::array<float, 3>>& headPositions()
    {
        static const auto positions = []
        {
            int size = 0;
            const auto* text = EmbeddedResources::findNamedResource ("male_head_obj", size);
            ObjModel model;
            model.loadFromText (std::string_view (text, (size_t) size));
            return model.shapes.at (0).mesh.positions;
        }();

        return positions;
    }

    struct ExpectedView
    {
        float left = 1.0e9f, right = -1.0e9f, top = 1.0e9f, bottom = -1.0e9f;
        Projected noseTip {};
    };

    ExpectedView expectedView (float roll, float pitch, float yaw)
    {
        ExpectedView v;
        float noseZ = -1.0e9f;

        for (const auto& p : headPositions())
        {
            const auto s = project (p, roll, pitch, yaw);
            v.left = std::min (v.left, s.x);
            v.right = std::max (v.right, s.x);
            v.top = std::min (v.top, s.y);
            v.bottom = std::max (v.bottom, s.y);

            if (p[2] > noseZ)
            {
                noseZ = p[2];
                v.noseTip = s;
            }
        }

        return v;
    }

    /** Shared between the test (message thread) and the view's render thread. */
    struct FrameStore
    {
        std::mutex lock;
        int frames = 0;
        Frame last;
    };

    /** The head view, reading every frame back as it is drawn. */
    class ReadbackHeadView : public BinauralHeadView
    {
    public:
        explicit ReadbackHeadView (FrameStore& s) : store (s) {}
        ReadbackHeadView (FrameStore& s, const char* vertexText, const char* fragmentText)
            : BinauralHeadView (vertexText, fragmentText), store (s) {}

        ~ReadbackHeadView() override
        {
            // Hiding detaches the context while the window still exists (JUCE's X11
            // context forgets to unregister from a window it was already taken from),
            // and no frame runs during destruction.
            setVisible (false);
        }

    protected:
        void renderOpenGL() override
        {
            BinauralHeadView::renderOpenGL();

            GLint viewport[4] = {};
            glGetIntegerv (GL_VIEWPORT, viewport);

            Frame frame;
            frame.width = viewport[2];
            frame.height = viewport[3];
            std::vector<juce::uint8> rgba ((size_t) (4 * frame.width * frame.height));
            std::vector<float> depth ((size_t) (frame.width * frame.height));

            glPixelStorei (GL_PACK_ALIGNMENT, 1);
            glReadPixels (0, 0, frame.width, frame.height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
            glReadPixels (0, 0, frame.width, frame.height, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());

            // OpenGL's rows run bottom up.
            frame.rgba.resize (rgba.size());
            frame.depth.resize (depth.size());

            for (int y = 0; y < frame.height; ++y)
            {
                const auto from = (size_t) (frame.height - 1 - y), to = (size_t) y;
                std::copy_n (rgba.begin() + (long) (from * 4 * (size_t) frame.width), 4 * frame.width,
                             frame.rgba.begin() + (long) (to * 4 * (size_t) frame.width));
                std::copy_n (depth.begin() + (long) (from * (size_t) frame.width), frame.width,
                             frame.depth.begin() + (long) (to * (size_t) frame.width));
            }

            const std::lock_guard<std::mutex> guard (store.lock);
            store.last = std::move (frame);
            ++store.frames;
        }

    private:
        FrameStore& store;
    };

    using TestSupport::pumpUntil;
}

class BinauralHeadViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
            VANTOREL_CANNOT_RUN ("needs a display (run under xvfb-run)");

        TestSupport::ignoreXErrors();
    }

    /** Shows the view in a window of its own and waits for its first frame. */
    void show (BinauralHeadView& view)
    {
        window.setSize (viewSize, viewSize);

        if (! window.isOnDesktop())
        {
            window.addToDesktop (0);
            window.setVisible (true);
        }

        window.addAndMakeVisible (view);
        view.setBounds (0, 0, viewSize, viewSize);

        ASSERT_TRUE (pumpUntil ([this] { return framesDrawn() > 0; })) << "no frame was drawn";
    }

    int framesDrawn()
    {
        const std::lock_guard<std::mutex> guard (store.lock);
        return store.frames;
    }

    Frame lastFrame()
    {
        const std::lock_guard<std::mutex> guard (store.lock);
        return store.last;
    }

    void TearDown() override
    {
        window.removeAllChildren();
        window.removeFromDesktop();
    }

    static void expectBackgroundAround (const Frame& frame)
    {
        for (int i = 0; i < frame.width; ++i)
        {
            EXPECT_EQ (frame.colourAt (i, 0), clearColour);
            EXPECT_EQ (frame.colourAt (i, frame.height - 1), clearColour);
            EXPECT_EQ (frame.colourAt (0, i), clearColour);
            EXPECT_EQ (frame.colourAt (frame.width - 1, i), clearColour);
        }
    }

    static void expectSilhouette (const Silhouette& s, const ExpectedView& e)
    {
        constexpr float tolerance = 2.0f;
        EXPECT_NEAR ((float) s.left, e.left, tolerance);
        EXPECT_NEAR ((float) s.right + 1.0f, e.right, tolerance);
        EXPECT_NEAR ((float) s.top, e.top, tolerance);
        EXPECT_NEAR ((float) s.bottom + 1.0f, e.bottom, tolerance);
    }

    FrameStore store;
    juce::Component window;
};

TEST_F (BinauralHeadViewTest, ShowsTheHeadAsTheOrientationsDemand)
{
    struct Case { const char* what; std::optional<std::array<float, 3>> rollPitchYaw; };

    const std::vector<Case> cases {
        { "at start the face looks at the viewer", std::nullopt },
        { "0/0/0 shows the back of the head, top up", std::array<float, 3> { 0, 0, 0 } },
        { "yaw 90 turns the face to the right", std::array<float, 3> { 0, 0, 90 } },
        { "pitch 30 tilts the face up", std::array<float, 3> { 0, 30, 0 } },
        { "with the face right, pitch 30 lifts the chin", std::array<float, 3> { 0, 30, 90 } },
        { "roll 30 tilts the top to the right", std::array<float, 3> { 30, 0, 0 } },
        // The engine's angles of a pose that tilts and nods: the nod is about the tilted
        // ear-to-ear axis. Drawn in another order (the nod first) it would be 8 pixels wider.
        { "roll 40 then pitch 50, the engine's order", std::array<float, 3> { 40, 50, 0 } },
    };

    std::optional<Silhouette> faceRight;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        {
            const std::lock_guard<std::mutex> guard (store.lock);
            store.frames = 0;
        }

        ReadbackHeadView view (store);

        // The fields start at 0, which is roll 0, pitch 0 and yaw 180 in engine terms.
        const auto angles = c.rollPitchYaw.value_or (std::array<float, 3> { 0, 0, 180 });

        if (c.rollPitchYaw)
            view.setOrientation (angles[0], angles[1], angles[2]);

        show (view);
        const auto frame = lastFrame();
        ASSERT_EQ (frame.width, viewSize);

        const auto s = findSilhouette (frame);
        const auto expected = expectedView (angles[0], angles[1], angles[2]);
        const auto centre = viewSize / 2;

        expectBackgroundAround (frame);
        expectSilhouette (s, expected);

        // Flat grey shading from the fixed light, never the vertices' green.
        for (int y = s.top; y <= s.bottom; ++y)
        {
            for (int x = s.left; x <= s.right; ++x)
            {
                if (! frame.isHead (x, y))
                    continue;

                const auto colour = frame.colourAt (x, y);
                ASSERT_TRUE (colour.getRed() == colour.getGreen() && colour.getGreen() == colour.getBlue()
                             && colour.getRed() < 100)
                    << x << "," << y << " " << colour.toDisplayString (true).toStdString();
            }
        }

        const auto index = (size_t) (&c - cases.data());

        if (index == 0)
        {
            // The nose tip is the nearest point: 5 - 0.2 * 1.630 from the eye.
            EXPECT_NEAR (s.nearest, 4.674f, 0.02f);
            EXPECT_NEAR ((float) s.nearestX, expected.noseTip.x, 3.0f);
            EXPECT_NEAR ((float) s.nearestY, expected.noseTip.y, 3.0f);
        }
        else if (index == 1)
        {
            // The back of the skull (z = -2.22) comes nearest; the top is up, the neck down.
            EXPECT_NEAR (s.nearest, 4.556f, 0.02f);
            EXPECT_LT (centre - s.top, s.bottom - centre);
            EXPECT_NEAR (s.topBandX, s.bottomBandX, 2.0f);

            // Where the surface faces the eye the grey is about 0.3 (light from the
            // front and above, 0.2 * n.y + 0.3 * n.z).
            EXPECT_NEAR (frame.colourAt (s.nearestX, s.nearestY).getFloatRed(), 0.3f, 0.06f);
        }
        else if (index == 2)
        {
            // The nose is the rightmost point, and the longer back of the head is left.
            EXPECT_NEAR ((float) s.rowAtRight, expected.noseTip.y, 3.0f);
            EXPECT_GT (centre - s.left, s.right - centre);
            faceRight = s;
        }
        else if (index == 4)
        {
            // Lifting the face swings the neck forwards, to the right.
            ASSERT_TRUE (faceRight.has_value());
            EXPECT_GT (s.bottomBandX, faceRight->bottomBandX + 8.0f);
            EXPECT_LT (s.topBandX, s.bottomBandX);
        }
        else if (index == 5)
        {
            EXPECT_GT (s.topBandX, s.bottomBandX + 10.0f);
        }
    }
}

TEST_F (BinauralHeadViewTest, RedrawsWhenTheOrientationChanges)
{
    ReadbackHeadView view (store);
    view.setOrientation (0, 0, 0);
    show (view);

    const auto back = findSilhouette (lastFrame());
    EXPECT_NEAR (back.nearest, 4.556f, 0.02f);

    view.setOrientation (0, 0, 90);
    const auto expected = expectedView (0, 0, 90);

    EXPECT_TRUE (pumpUntil ([&]
    {
        const auto s = findSilhouette (lastFrame());
        return std::abs ((float) s.rowAtRight - expected.noseTip.y) <= 3.0f
            && std::abs ((float) s.left - expected.left) <= 2.0f;
    })) << "the turned head was never drawn";
}

TEST_F (BinauralHeadViewTest, FailedShaderBuildShowsTheBackgroundAlone)
{
    ReadbackHeadView view (store, "this is not a shader", "void main() { gl_FragColor = vec4 (1.0); }");
    view.setOrientation (0, 0, 0);
    show (view);

    // A second frame, after a change, must also cope without program or mesh.
    const auto before = framesDrawn();
    view.setOrientation (10, 20, 30);
    ASSERT_TRUE (pumpUntil ([&] { return framesDrawn() > before; }));

    const auto frame = lastFrame();
    ASSERT_EQ (frame.width, viewSize);

    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x)
            ASSERT_EQ (frame.colourAt (x, y), clearColour) << x << "," << y;
}

TEST_F (BinauralHeadViewTest, NewContextRebuildsAndKeepsTheOrientation)
{
    ReadbackHeadView view (store);
    view.setOrientation (0, 0, 90);
    show (view);

    const auto expected = expectedView (0, 0, 90);
    const auto first = findSilhouette (lastFrame());
    EXPECT_NEAR (first.rowAtRight, expected.noseTip.y, 3.0f);

    // Hiding closes the context (releasing every GPU object); showing builds all anew.
    for (int round = 0; round < 2; ++round)
    {
        view.setVisible (false);
        const auto before = framesDrawn();
        view.setVisible (true);
        ASSERT_TRUE (pumpUntil ([&] { return framesDrawn() > before; })) << "round " << round;

        const auto again = findSilhouette (lastFrame());
        EXPECT_EQ (again.left, first.left);
        EXPECT_EQ (again.right, first.right);
        EXPECT_EQ (again.top, first.top);
        EXPECT_EQ (again.bottom, first.bottom);
        EXPECT_EQ (again.count, first.count);
    }
}

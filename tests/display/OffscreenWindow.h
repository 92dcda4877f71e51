#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <memory>

/** A top-level window without a screen, painting as JUCE's Linux window does.

    The window is a component on the desktop with a peer of its own, so the content is showing
    and every repaint it asks for reaches the peer, as in a real window. The peer collects them as
    the Linux peer does: each area scaled to physical pixels and added to one RectangleList. Each
    call of paintPending then paints that region the way the Linux peer paints into its
    shared-memory image: the region's rectangles cleared in a persistent ARGB image of the
    window's physical size, then the whole component tree painted with the region as the clip and
    the scale as the transform. paintEverything paints a fresh image of the whole window the same
    way: what a full repaint of the same state shows. A content scale other than 1 scales the
    content with a component transform, as a plug-in's editor is scaled when its host hands it a
    content scale; the window's size then grows with it.
*/
class OffscreenWindow : public juce::Component
{
public:
    /** Shows the content at its bounds in a window of the given size (both before the content
        scale) and pixel scale.
    */
    OffscreenWindow (juce::Component& contentToShow, juce::Rectangle<int> contentBounds, juce::Point<int> size, float pixelScale,
                     float contentScale = 1.0f)
        : content (contentToShow), scale (pixelScale), contentScaling (juce::AffineTransform::scale (contentScale))
    {
        addAndMakeVisible (content);
        content.setTransform (contentScaling);
        resize (contentBounds, size);
        setOpaque (true);
        setVisible (true);
        addToDesktop (0);
        pendingRegion.clear(); // what opening the window asked for: the first paint is a full one
        image = paintEverything();
    }

    ~OffscreenWindow() override
    {
        removeChildComponent (&content);
    }

    /** Changes the window's size and the content's bounds, as a host resizing its window does. */
    void resize (juce::Rectangle<int> contentBounds, juce::Point<int> size)
    {
        const auto scaled = size.toFloat().transformedBy (contentScaling).roundToInt();
        setSize (scaled.x, scaled.y);
        content.setBounds (contentBounds);
    }

    /** Paints the region asked for since the last call into the persistent image and forgets it.
        Returns the number of rectangles painted (each one a blit of its own on X11).
    */
    int paintPending()
    {
        const auto region = pendingRegion;
        pendingRegion.clear();

        if (region.isEmpty())
            return 0;

        const auto physical = physicalSize();

        if (image.getWidth() != physical.x || image.getHeight() != physical.y)
            image = juce::Image (juce::Image::ARGB, physical.x, physical.y, true, juce::SoftwareImageType());

        paintRegion (image, region);
        return region.getNumRectangles();
    }

    /** A fresh image of the whole window, painted as one full repaint. */
    juce::Image paintEverything()
    {
        const auto physical = physicalSize();
        juce::Image full (juce::Image::ARGB, physical.x, physical.y, true, juce::SoftwareImageType());
        paintRegion (full, juce::Rectangle<int> (physical.x, physical.y));
        return full;
    }

    /** Asks for a repaint of the whole window, as the old display did on every tick. */
    void invalidateEverything()
    {
        repaint();
    }

    /** The region asked for since the last paint, in physical pixels. */
    juce::RectangleList<int> pendingRegion;
    /** What the window shows, in physical pixels. */
    juce::Image image;
    /** How many rectangles the paints so far filled, each a fill of its own through the clip. */
    std::int64_t filledRectangles = 0;

    juce::ComponentPeer* createNewPeer (int styleFlags, void*) override
    {
        return new Peer (*this, styleFlags);
    }

private:
    class Peer : public juce::ComponentPeer
    {
    public:
        Peer (OffscreenWindow& windowToServe, int styleFlags)
            : ComponentPeer (windowToServe, styleFlags), window (windowToServe), bounds (windowToServe.getBounds())
        {
        }

        void* getNativeHandle() const override { return nullptr; }
        void setVisible (bool) override {}
        void setTitle (const juce::String&) override {}
        void setBounds (const juce::Rectangle<int>& newBounds, bool) override { bounds = newBounds; }
        juce::Rectangle<int> getBounds() const override { return bounds; }
        juce::Point<float> localToGlobal (juce::Point<float> position) override { return position + bounds.getPosition().toFloat(); }
        juce::Point<float> globalToLocal (juce::Point<float> position) override { return position - bounds.getPosition().toFloat(); }
        void setMinimised (bool) override {}
        bool isMinimised() const override { return false; }
        void setFullScreen (bool) override {}
        bool isFullScreen() const override { return false; }
        void setIcon (const juce::Image&) override {}
        bool contains (juce::Point<int> position, bool) const override { return bounds.withZeroOrigin().contains (position); }
        OptionalBorderSize getFrameSizeIfPresent() const override { return {}; }
        juce::BorderSize<int> getFrameSize() const override { return {}; }
        bool setAlwaysOnTop (bool) override { return false; }
        void toFront (bool) override {}
        void toBehind (ComponentPeer*) override {}
        bool isFocused() const override { return false; }
        void grabFocus() override {}
        void textInputRequired (juce::Point<int>, juce::TextInputTarget&) override {}
        void performAnyPendingRepaintsNow() override {}
        void setAlpha (float) override {}
        juce::StringArray getAvailableRenderingEngines() override { return { "Software Renderer" }; }
        double getPlatformScaleFactor() const noexcept override { return static_cast<double> (window.scale); }

        void repaint (const juce::Rectangle<int>& area) override
        {
            window.pendingRegion.add (area.getIntersection (bounds.withZeroOrigin()) * window.scale);
        }

    private:
        OffscreenWindow& window;
        juce::Rectangle<int> bounds;
    };

    juce::Point<int> physicalSize() const
    {
        return (getLocalBounds() * scale).getBottomRight();
    }

    /** The software renderer, counting the rectangles filled through it. */
    class CountingRenderer : public juce::LowLevelGraphicsSoftwareRenderer
    {
    public:
        CountingRenderer (const juce::Image& target, const juce::RectangleList<int>& region, std::int64_t& fillCount)
            : LowLevelGraphicsSoftwareRenderer (target, {}, region), fills (fillCount)
        {
        }

        void fillRect (const juce::Rectangle<int>& area, bool replaceExisting) override
        {
            ++fills;
            LowLevelGraphicsSoftwareRenderer::fillRect (area, replaceExisting);
        }

        void fillRect (const juce::Rectangle<float>& area) override
        {
            ++fills;
            LowLevelGraphicsSoftwareRenderer::fillRect (area);
        }

    private:
        std::int64_t& fills;
    };

    void paintRegion (juce::Image& target, const juce::RectangleList<int>& region)
    {
        for (const auto& area : region)
            target.clear (area);

        CountingRenderer context (target, region, filledRectangles);
        context.addTransform (juce::AffineTransform::scale (scale));

        if (auto* peer = getPeer())
            peer->handlePaint (context);
    }

    juce::Component& content;
    const float scale;
    const juce::AffineTransform contentScaling;
};

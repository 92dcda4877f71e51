/*
 * Stands in for a renderer and turns drawing calls into a list of operations that tests can query.
 * Each drawing call maps its shape to device coordinates through the current state's transform,
 * then notes the colour and tests the result against the clip. Transform, clip, colour and font
 * live on a stack of states that saving and restoring push and pop, while the operations and the
 * counters run on across it. The layout helpers need no context: they work out the glyphs a text
 * should give, for comparison with the recorded runs.
 */
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** A graphics context that draws nothing and records what is drawn on it: filled rectangles
    (also those of drawRect), filled paths (thick lines are paths), thin lines and glyphs, each
    in device coordinates with the colour it was drawn in and whether it lies in the clip.
*/
class RecordingContext : public juce::LowLevelGraphicsContext
{
public:
    enum class Kind
    {
        rectangle,
        rectangleInList,
        path,
        line,
        glyph,
        image
    };

    // Kind, area, line and colour come first because record() fills them by position; a new field
    // belongs after them.
    struct Operation
    {
        Kind kind;
        juce::Rectangle<float> area;  // rectangles, paths, images: the bounds; glyphs: a point at the origin
        juce::Line<float> line;       // thin lines only
        juce::Colour colour;
        int glyph = 0;
        float fontHeight = 0.0f;
        bool visible = true;          // intersects the clip at the time it was drawn
        // Counted from 1; 0 marks an operation that came from no list.
        int listIndex = 0;            // rectangleInList: which fillRectList call it came from
        int fillIndex = 0;            // how many fills had been set before it
    };

    /** Glyphs drawn one after another in one fill: one drawText call, as a rule. */
    struct TextRun
    {
        std::vector<int> glyphs;
        // Runs parallel to `glyphs`: the same index is the same glyph.
        std::vector<juce::Point<float>> origins;  // each glyph's origin: the left end of its baseline
        juce::Colour colour;
        float fontHeight = 0.0f;
    };

    // The first state has the identity transform and the whole area as its clip, and stays at the
    // bottom of the stack for good.
    explicit RecordingContext (juce::Rectangle<int> area) { states.push_back ({ {}, area.toFloat(), {}, {} }); }

    /** The operations of one kind, in drawing order. */
    std::vector<Operation> ofKind (Kind kind) const
    {
        std::vector<Operation> found;

        for (const auto& operation : operations)
            if (operation.kind == kind)
                found.push_back (operation);

        return found;
    }

    /** The glyphs grouped into runs, in drawing order. */
    std::vector<TextRun> textRuns() const
    {
        std::vector<TextRun> runs;
        const Operation* previous = nullptr;

        for (const auto& operation : operations)
        {
            if (operation.kind == Kind::glyph)
            {
                // A run ends at a new fill or at any other operation in between. Glyph, glyph,
                // rectangle, glyph makes two runs, of two glyphs and of one, even if the fill
                // stayed the same.
                const auto continues = previous != nullptr && previous->kind == Kind::glyph && previous->fillIndex == operation.fillIndex;

                if (! continues)
                    runs.push_back ({ {}, {}, operation.colour, operation.fontHeight });

                runs.back().glyphs.push_back (operation.glyph);
                runs.back().origins.push_back (operation.area.getPosition());
            }

            // Set for operations of every kind, or a rectangle between two texts would not part
            // them.
            previous = &operation;
        }

        return runs;
    }

    /** The run that Graphics::drawText lays out for the text in the box (spaces draw nothing). */
    static TextRun textInBox (const juce::Font& font, const juce::String& text, juce::Rectangle<float> box,
                              juce::Justification justification)
    {
        juce::GlyphArrangement arrangement;
        // Laid out from the origin first and only then moved into the box; `true` lets a text that
        // is too wide end in an ellipsis.
        arrangement.addCurtailedLineOfText (font, text, 0.0f, 0.0f, box.getWidth(), true);
        arrangement.justifyGlyphs (0, arrangement.getNumGlyphs(), box.getX(), box.getY(), box.getWidth(), box.getHeight(), justification);
        return runOf (arrangement, font);
    }

    /** The run that Graphics::drawFittedText lays out for the text in the box. */
    static TextRun fittedTextInBox (const juce::Font& font, const juce::String& text, juce::Rectangle<int> box,
                                    juce::Justification justification, int maximumLines)
    {
        juce::GlyphArrangement arrangement;
        arrangement.addFittedText (font, text, static_cast<float> (box.getX()), static_cast<float> (box.getY()),
                                   static_cast<float> (box.getWidth()), static_cast<float> (box.getHeight()), justification, maximumLines, 0.0f);
        return runOf (arrangement, font);
    }

    std::vector<Operation> operations;

    bool isVectorDevice() const override { return false; }
    void setOrigin (juce::Point<int> origin) override { addTransform (juce::AffineTransform::translation (origin.toFloat())); }
    // The new transform applies first and the older ones after it. Under a scale of 2, an origin
    // set to (10, 0) therefore puts the point (0, 0) at (20, 0) on the device.
    void addTransform (const juce::AffineTransform& t) override { state().transform = t.followedBy (state().transform); }
    float getPhysicalPixelScaleFactor() override { return 1.0f; }

    bool clipToRectangle (const juce::Rectangle<int>& r) override { return intersectClip (toDevice (r.toFloat())); }
    // The clip is a single rectangle, so a list counts by its bounds: two small squares in
    // opposite corners of an area clip to the whole area.
    bool clipToRectangleList (const juce::RectangleList<int>& list) override { return intersectClip (toDevice (list.getBounds().toFloat())); }
    // A single rectangle cannot have a hole, so the clip stays as it is and operations in the
    // excluded part still count as visible.
    void excludeClipRectangle (const juce::Rectangle<int>&) override {}
    void clipToPath (const juce::Path& path, const juce::AffineTransform& t) override
    {
        // Like a list, a path clips by its bounding box.
        intersectClip (path.getBoundsTransformed (t.followedBy (state().transform)));
    }
    void clipToImageAlpha (const juce::Image&, const juce::AffineTransform&) override {}
    bool clipRegionIntersects (const juce::Rectangle<int>& r) override { return state().clip.intersects (toDevice (r.toFloat())); }
    juce::Rectangle<int> getClipBounds() const override
    {
        // The clip is held in device coordinates and callers expect their own, hence the inverse.
        // It is rounded outwards: a clip 25 wide under a scale of 2 is 12.5 wide to the caller and
        // is reported as 13.
        return state().clip.transformedBy (state().transform.inverted()).getSmallestIntegerContainer();
    }
    bool isClipEmpty() const override { return state().clip.isEmpty(); }

    void saveState() override { states.push_back (state()); }
    void restoreState() override
    {
        // The bottom state is never popped, because state() reads the back of the stack without a
        // check.
        if (states.size() > 1)
            states.pop_back();
    }
    // The layer's opacity is not recorded; the layer only saves the state, so that its end brings
    // back the transform, clip, colour and font.
    void beginTransparencyLayer (float) override { saveState(); }
    void endTransparencyLayer() override { restoreState(); }

    void setFill (const juce::FillType& fill) override
    {
        // Only the fill's plain colour is kept, not a gradient or a tiled image.
        state().colour = fill.colour;
        // Counts calls for the whole context, also when the colour is the same as before. It is
        // not part of the state, so restoring brings back the colour but leaves the count.
        ++fillCount;
    }
    void setOpacity (float) override {}
    void setInterpolationQuality (juce::Graphics::ResamplingQuality) override {}

    void fillRect (const juce::Rectangle<int>& r, bool) override { record (Kind::rectangle, toDevice (r.toFloat())); }
    void fillRect (const juce::Rectangle<float>& r) override { record (Kind::rectangle, toDevice (r)); }
    void fillRectList (const juce::RectangleList<float>& list) override
    {
        // Raised before the loop, so that all rectangles of one call share a number; an empty list
        // uses one up too.
        ++listCount;

        for (const auto& r : list)
            record (Kind::rectangleInList, toDevice (r)).listIndex = listCount;
    }
    void fillPath (const juce::Path& path, const juce::AffineTransform& t) override
    {
        record (Kind::path, path.getBoundsTransformed (t.followedBy (state().transform)));
    }
    void drawImage (const juce::Image& image, const juce::AffineTransform& t) override
    {
        record (Kind::image, image.getBounds().toFloat().transformedBy (t.followedBy (state().transform)));
    }
    void drawLine (const juce::Line<float>& l) override
    {
        const auto& transform = state().transform;
        auto start = l.getStart(), end = l.getEnd();
        // Changes both points in place, so what follows is in device coordinates.
        transform.transformPoints (start.x, start.y, end.x, end.y);
        // The area is the box spanned by the two ends, while `line` keeps their order and so the
        // direction.
        record (Kind::line, juce::Rectangle<float> (start, end)).line = { start, end };
    }

    void setFont (const juce::Font& f) override { state().font = f; }
    const juce::Font& getFont() override { return state().font; }
    void drawGlyph (int glyphNumber, const juce::AffineTransform& t) override
    {
        // The glyph's own (0, 0) is the left end of its baseline; where that lands on the device
        // is its origin.
        auto origin = juce::Point<float>().transformedBy (t.followedBy (state().transform));
        auto& operation = record (Kind::glyph, { origin.x, origin.y, 0.0f, 0.0f });
        operation.glyph = glyphNumber;
        // The height as set on the font: a scale in the transform does not change it.
        operation.fontHeight = state().font.getHeight();
    }

private:
    struct State
    {
        juce::AffineTransform transform;
        // In device coordinates, unlike the rectangles callers pass in, so a later change of
        // transform leaves it valid.
        juce::Rectangle<float> clip;
        juce::Colour colour;
        juce::Font font;
    };

    State& state() { return states.back(); }
    const State& state() const { return states.back(); }

    // A rotated rectangle comes out as the box around it.
    juce::Rectangle<float> toDevice (juce::Rectangle<float> r) const { return r.transformedBy (state().transform); }

    bool intersectClip (juce::Rectangle<float> r)
    {
        // Within one state the clip can only shrink, and once empty it stays empty; restoring the
        // state is what widens it again.
        state().clip = state().clip.getIntersection (r);
        return ! state().clip.isEmpty();
    }

    // The reference points into `operations` and holds only until the next one is added, so
    // callers fill in the remaining fields at once.
    Operation& record (Kind kind, juce::Rectangle<float> area)
    {
        Operation operation { kind, area, {}, state().colour };
        operation.fillIndex = fillCount;
        // An area without width or height intersects nothing, so a glyph's point, or an upright or
        // level line, is judged by its top left corner. With a clip from 0 to 100, a line from
        // (10, 5) to (50, 5) has no height but counts as visible, as (10, 5) lies inside.
        operation.visible = kind == Kind::glyph ? state().clip.contains (area.getPosition())
                                                : state().clip.intersects (area) || (area.isEmpty() && state().clip.contains (area.getPosition()));
        operations.push_back (operation);
        return operations.back();
    }

    static TextRun runOf (const juce::GlyphArrangement& arrangement, const juce::Font& font)
    {
        // An arrangement holds no colour, so the run's stays at its default and is not meant for
        // comparison.
        TextRun run { {}, {}, {}, font.getHeight() };

        for (const auto& glyph : arrangement)
        {
            if (! glyph.isWhitespace())
            {
                juce::Array<int> numbers;
                juce::Array<float> offsets;
                // Looks up each character by itself to get the font's glyph number, the form in
                // which drawGlyph records it.
                font.getGlyphPositions (juce::String::charToString (glyph.getCharacter()), numbers, offsets);
                run.glyphs.push_back (numbers.getFirst());
                run.origins.push_back ({ glyph.getLeft(), glyph.getBaselineY() });
            }
        }

        return run;
    }

    std::vector<State> states;
    int listCount = 0;
    int fillCount = 0;
};

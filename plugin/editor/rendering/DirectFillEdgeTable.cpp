// The small edge table of DirectFillInternal.h: juce::EdgeTable's constructor for a path, step
// for step, into storage of its own. It uses nothing but JUCE's public API.
#include "editor/rendering/DirectFillInternal.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace
{
/** 256 / (1 + n) for the n below 255 that the step size needs; every larger n gives a step of 1. */
constexpr auto stepSizes = []
{
    std::array<uint16_t, 255> sizes {};

    for (int n = 0; n < 255; ++n)
        sizes[(size_t) n] = (uint16_t) (256 / (1 + n));

    return sizes;
}();

/** juce::jlimit (1, 256, 256 / (1 + (int) std::abs (multiplier))), without the division. */
int64_t stepSizeFor (double multiplier) noexcept
{
    const auto magnitude = std::abs (multiplier);
    return magnitude < 255.0 ? stepSizes[(size_t) (int) magnitude] : 1;
}

/** juce::PathFlatteningIterator's steps for a closed outline of cubic curves: the same halving of
    each curve, tested by the same float arithmetic, so the lines end at the same floats. */
template <typename LineCallback>
class CubicFlattener
{
public:
    CubicFlattener (float startX, float startY, LineCallback& lineCallback) noexcept
        : penX (startX)
        , penY (startY)
        , closeX (startX)
        , closeY (startY)
        , line (lineCallback)
    {
    }

    /** A curve from the pen through the control points (x2, y2) and (x3, y3) to (x4, y4). */
    bool cubic (float x2, float y2, float x3, float y3, float x4, float y4) noexcept
    {
        const auto x1 = penX, y1 = penY;
        const auto m1x = (x1 + x2) * 0.5f;
        const auto m1y = (y1 + y2) * 0.5f;
        const auto m2x = (x3 + x2) * 0.5f;
        const auto m2y = (y3 + y2) * 0.5f;
        const auto m3x = (x3 + x4) * 0.5f;
        const auto m3y = (y3 + y4) * 0.5f;
        const auto m4x = (m1x + m2x) * 0.5f;
        const auto m4y = (m1y + m2y) * 0.5f;
        const auto m5x = (m3x + m2x) * 0.5f;
        const auto m5y = (m3y + m2y) * 0.5f;

        const auto error1X = m4x - x2;
        const auto error1Y = m4y - y2;
        const auto error2X = m5x - x3;
        const auto error2Y = m5y - y3;

        const auto outsideTolerance = error1X * error1X + error1Y * error1Y > toleranceSquared || error2X * error2X + error2Y * error2Y > toleranceSquared;
        const auto canBeSubdivided = (! juce::approximatelyEqual (m4x, m1x) && ! juce::approximatelyEqual (m4x, m2x)) || (! juce::approximatelyEqual (m4y, m1y) && ! juce::approximatelyEqual (m4y, m2y)) || (! juce::approximatelyEqual (m5x, m3x) && ! juce::approximatelyEqual (m5x, m2x)) || (! juce::approximatelyEqual (m5y, m3y) && ! juce::approximatelyEqual (m5y, m2y));

        if (outsideTolerance && canBeSubdivided)
        {
            const auto midX = (m4x + m5x) * 0.5f;
            const auto midY = (m4y + m5y) * 0.5f;
            return cubic (m1x, m1y, m4x, m4y, midX, midY) && cubic (m5x, m5y, m3x, m3y, x4, y4);
        }

        return lineTo (m4x, m4y) && lineTo (m5x, m5y) && lineTo (x4, y4);
    }

    /** The closing line, where the outline does not end where it began. */
    bool close() noexcept
    {
        if (! juce::approximatelyEqual (penX, closeX) || ! juce::approximatelyEqual (penY, closeY))
            return lineTo (closeX, closeY);

        return true;
    }

private:
    bool lineTo (float x, float y) noexcept
    {
        const auto x1 = penX, y1 = penY;
        penX = x;
        penY = y;
        return line (x1, y1, x, y);
    }

    const float toleranceSquared = juce::Path::defaultToleranceForMeasurement * juce::Path::defaultToleranceForMeasurement;
    float penX, penY;
    const float closeX, closeY;
    LineCallback& line;
};

/** The points Path::addEllipse (ellipse) adds, in its order: the start, then four cubics. */
std::array<juce::Point<float>, 13> ellipsePoints (juce::Rectangle<float> ellipse) noexcept
{
    const auto hw = ellipse.getWidth() * 0.5f;
    const auto hw55 = hw * 0.55f;
    const auto hh = ellipse.getHeight() * 0.5f;
    const auto hh55 = hh * 0.55f;
    const auto cx = ellipse.getX() + hw;
    const auto cy = ellipse.getY() + hh;

    return { { { cx, cy - hh },
               { cx + hw55, cy - hh },
               { cx + hw, cy - hh55 },
               { cx + hw, cy },
               { cx + hw, cy + hh55 },
               { cx + hw55, cy + hh },
               { cx, cy + hh },
               { cx - hw55, cy + hh },
               { cx - hw, cy + hh55 },
               { cx - hw, cy },
               { cx - hw, cy - hh55 },
               { cx - hw55, cy - hh },
               { cx, cy - hh } } };
}
} // namespace

void DirectFill::SmallEdgeTable::start (juce::Rectangle<int> area) noexcept
{
    top = area.getY();
    height = area.getHeight();

    for (int y = 0; y < height; ++y)
        rowLength[y] = 0;

    constexpr int64_t scale = 256;
    leftLimit = scale * (int64_t) area.getX();
    topLimit = scale * (int64_t) area.getY();
    rightLimit = scale * (int64_t) area.getRight();
    heightLimit = scale * (int64_t) area.getHeight();
}

bool DirectFill::SmallEdgeTable::addLine (float lineX1, float lineY1, float lineX2, float lineY2) noexcept
{
    constexpr int64_t scale = 256;

    const auto scaleIterY = [] (float y)
    { return static_cast<int64_t> (y * 256.0f + (y >= 0 ? 0.5f : -0.5f)); };

    auto y1 = scaleIterY (lineY1);
    auto y2 = scaleIterY (lineY2);

    if (y1 == y2)
        return true;

    y1 -= topLimit;
    y2 -= topLimit;

    const auto startY = y1;
    int direction = -1;

    if (y1 > y2)
    {
        std::swap (y1, y2);
        direction = 1;
    }

    if (y1 < 0)
        y1 = 0;

    if (y2 > heightLimit)
        y2 = heightLimit;

    if (y1 >= y2)
        return true;

    const double startX = 256.0f * lineX1;
    const double multiplier = (lineX2 - lineX1) / (lineY2 - lineY1);
    const auto stepSize = stepSizeFor (multiplier);

    // The constructor's steps, min (stepSize, y2 - y1, 256 - (y1 & 255)) each, taken a row at
    // a time: within a row every step is stepSize but the last, which ends at the row's end.
    for (auto y = y1; y < y2;)
    {
        const auto rowEnd = std::min (y2, (y | 255) + 1);
        const auto row = static_cast<int> (y / scale);
        auto* const bucket = points + row * rowCapacity;
        auto length = rowLength[row];

        for (; y < rowEnd; ++length)
        {
            if (length == rowCapacity)
                return false;

            const auto step = std::min (stepSize, rowEnd - y);
            const auto x = static_cast<int64_t> (startX + multiplier * static_cast<double> ((y + (step >> 1)) - startY));
            bucket[length] = { static_cast<int> (juce::jlimit (leftLimit, rightLimit - 1, x)), static_cast<int> (direction * step) };
            y += step;
        }

        rowLength[row] = length;
    }

    return true;
}

void DirectFill::SmallEdgeTable::sanitiseLevels (bool nonZero) noexcept
{
    // EdgeTable::sanitiseLevels: each row sorted by x, points at the same x merged, and the
    // running winding turned into a level. The order of points at the same x makes no difference.
    for (int y = 0; y < height; ++y)
    {
        auto* const first = points + y * rowCapacity;
        auto* const last = first + rowLength[y];

        for (auto* p = first + 1; p < last; ++p)
        {
            const auto item = *p;
            auto* q = p;

            for (; q > first && (q - 1)->x > item.x; --q)
                *q = *(q - 1);

            *q = item;
        }

        int level = 0;
        auto* written = first;

        for (auto* src = first; src < last;)
        {
            level += src->level;
            const auto x = src->x;

            for (++src; src < last && src->x == x; ++src)
                level += src->level;

            auto corrected = std::abs (level);

            if (corrected / 256)
            {
                if (nonZero)
                {
                    corrected = 255;
                }
                else
                {
                    corrected &= 511;

                    if (corrected / 256)
                        corrected = 511 - corrected;
                }
            }

            *written++ = { x, corrected };
        }

        if (written > first)
            (written - 1)->level = 0;

        rowLength[y] = (int) (written - first);
    }
}

bool DirectFill::SmallEdgeTable::build (juce::Rectangle<int> area, const juce::Path& path, const juce::AffineTransform& transform) noexcept
{
    if (area.getHeight() > maxRows || area.getHeight() <= 0)
        return false;

    start (area);
    juce::PathFlatteningIterator iter (path, transform);

    while (iter.next())
        if (! addLine (iter.x1, iter.y1, iter.x2, iter.y2))
            return false;

    sanitiseLevels (path.isUsingNonZeroWinding());
    return true;
}

bool DirectFill::SmallEdgeTable::buildEllipse (juce::Rectangle<int> area, juce::Rectangle<float> ellipse, const juce::AffineTransform& transform) noexcept
{
    if (area.getHeight() > maxRows || area.getHeight() <= 0)
        return false;

    start (area);
    auto p = ellipsePoints (ellipse);

    // The iterator moves each point by the transform as it reads it, unless that is the identity.
    if (! transform.isIdentity())
        for (auto& point : p)
            transform.transformPoint (point.x, point.y);

    auto line = [this] (float x1, float y1, float x2, float y2) noexcept
    { return addLine (x1, y1, x2, y2); };
    CubicFlattener<decltype (line)> outline (p[0].x, p[0].y, line);

    for (size_t i = 1; i < p.size(); i += 3)
        if (! outline.cubic (p[i].x, p[i].y, p[i + 1].x, p[i + 1].y, p[i + 2].x, p[i + 2].y))
            return false;

    if (! outline.close())
        return false;

    // A new path winds non-zero.
    sanitiseLevels (true);
    return true;
}

juce::Rectangle<float> DirectFill::SmallEdgeTable::ellipseBounds (juce::Rectangle<float> ellipse) noexcept
{
    // Path's own bounds: reset to the first point, then widened by each point in turn.
    const auto p = ellipsePoints (ellipse);
    auto xMin = p[0].x, xMax = p[0].x, yMin = p[0].y, yMax = p[0].y;

    for (size_t i = 1; i < p.size(); ++i)
    {
        if (p[i].x < xMin)
            xMin = p[i].x;
        else if (p[i].x > xMax)
            xMax = p[i].x;

        if (p[i].y < yMin)
            yMin = p[i].y;
        else if (p[i].y > yMax)
            yMax = p[i].y;
    }

    return { xMin, yMin, xMax - xMin, yMax - yMin };
}

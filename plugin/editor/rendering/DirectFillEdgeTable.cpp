// The small edge table of DirectFillInternal.h: juce::EdgeTable's constructor for a path, step
// for step, into storage of its own. It uses nothing but JUCE's public API.
#include "editor/rendering/DirectFillInternal.h"

#include <algorithm>
#include <cstdlib>

bool DirectFill::SmallEdgeTable::build (juce::Rectangle<int> area, const juce::Path& path, const juce::AffineTransform& transform) noexcept
{
    if (area.getHeight() > maxRows || area.getHeight() <= 0)
        return false;

    top = area.getY();
    height = area.getHeight();

    for (int y = 0; y < height; ++y)
        rowLength[y] = 0;

    constexpr int64_t scale = 256;
    const auto leftLimit = scale * (int64_t) area.getX();
    const auto topLimit = scale * (int64_t) area.getY();
    const auto rightLimit = scale * (int64_t) area.getRight();
    const auto heightLimit = scale * (int64_t) area.getHeight();

    juce::PathFlatteningIterator iter (path, transform);

    while (iter.next())
    {
        const auto scaleIterY = [] (float y)
        { return static_cast<int64_t> (y * 256.0f + (y >= 0 ? 0.5f : -0.5f)); };

        auto y1 = scaleIterY (iter.y1);
        auto y2 = scaleIterY (iter.y2);

        if (y1 == y2)
            continue;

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
            continue;

        const double startX = 256.0f * iter.x1;
        const double multiplier = (iter.x2 - iter.x1) / (iter.y2 - iter.y1);
        const auto stepSize = static_cast<int64_t> (juce::jlimit (1, 256, 256 / (1 + (int) std::abs (multiplier))));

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
    }

    // EdgeTable::sanitiseLevels: each row sorted by x, points at the same x merged, and the
    // running winding turned into a level. The order of points at the same x makes no difference.
    const auto nonZero = path.isUsingNonZeroWinding();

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

    return true;
}

#include "KeyprismProcessor.h"

#include <algorithm>
#include <cmath>

std::optional<double> KeyprismProcessor::barPosition (const juce::AudioPlayHead::PositionInfo& position)
{
    const auto ppq = position.getPpqPosition();

    if (! ppq.hasValue() || ! std::isfinite (*ppq))
        return std::nullopt;

    int numerator = 4;
    int denominator = 4;

    if (const auto timeSignature = position.getTimeSignature())
    {
        numerator = timeSignature->numerator;
        denominator = timeSignature->denominator;
    }

    if (numerator <= 0 || denominator <= 0)
        return std::nullopt;

    // numerator * 4.0 / 4 is the numerator exactly, so x/4 bars divide as they always did.
    const auto quartersPerBar = numerator * 4.0 / denominator;
    const auto fromSongStart = *ppq / quartersPerBar + 1.0;

    // Where the host's bars are those of the current meter counted from ppq 0, that grid's
    // arithmetic is kept, so songs that never change meter show exactly the bar they always did.
    // The tolerance, a millionth of a bar, only absorbs a host's rounding.
    constexpr auto tolerance = 1.0e-6;
    const auto barsOnGrid = *ppq / quartersPerBar;
    const auto inBar = [&] (double barsBehind)
    { return barsOnGrid >= barsBehind - tolerance && barsOnGrid <= barsBehind + 1.0 + tolerance; };
    const auto onGrid = [&] (double barStart, double barsBehind)
    { return std::abs (barStart / quartersPerBar - barsBehind) <= tolerance; };

    // A ppq a rounding error before the host's bar start is still in that bar.
    const auto fractionFrom = [&] (double barStart)
    { return std::max (0.0, *ppq - barStart) / quartersPerBar; };

    const auto barCount = position.getBarCount();
    const auto lastBarStart = position.getPpqPositionOfLastBarStart();

    if (lastBarStart.hasValue() && ! std::isfinite (*lastBarStart))
        return std::nullopt;

    auto bar = fromSongStart;

    if (barCount.hasValue() && lastBarStart.hasValue())
    {
        const auto count = (double) *barCount;

        if (! (onGrid (*lastBarStart, count) && inBar (count)))
            bar = count + 1.0 + fractionFrom (*lastBarStart);
    }
    else if (lastBarStart.hasValue())
    {
        // The bar starts where the host says; its number is counted as if the current meter had
        // held from the start, which is all a host that reports no bar count lets one know.
        const auto barsBehind = std::round (*lastBarStart / quartersPerBar);

        if (! (onGrid (*lastBarStart, barsBehind) && inBar (barsBehind)))
            bar = barsBehind + 1.0 + fractionFrom (*lastBarStart);
    }
    else if (barCount.hasValue())
    {
        // The number is the host's; without the bar's start its fraction is not known, so the
        // bar is held at its downbeat rather than let run backwards.
        const auto count = (double) *barCount;

        if (! inBar (count))
            bar = count + 1.0;
    }

    if (! std::isfinite (bar))
        return std::nullopt;

    return bar;
}

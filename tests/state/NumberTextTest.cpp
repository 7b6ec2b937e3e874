#include "StateTestHelpers.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace
{
constexpr auto infinity = std::numeric_limits<double>::infinity();

bool sameDouble (double a, double b)
{
    return (std::isnan (a) && std::isnan (b)) || (std::equal_to<double>() (a, b) && std::signbit (a) == std::signbit (b));
}

std::string describe (double value) { return juce::String (value, 17).toStdString() + (std::signbit (value) ? " (negative)" : ""); }
} // namespace

// Texts on which JUCE's own conversion is defined: the reader accepts the same, with the same
// value up to JUCE's rounding, and its own value is the correctly rounded one.
TEST (StateNumberText, BarTextsReadAsJuceReadsThem)
{
    const char* texts[] = {
        "2.5",
        "  2.5x",
        "\t\n\r 7",
        "+3",
        "-4",
        "-0.5",
        ".5",
        "5.",
        "007.25",
        "1e2",
        "1E-2",
        "3e+1",
        "1e",
        "1e+",
        "2.5e",
        "1.5e3.5",
        "0x10",
        "12abc",
        "1,5",
        "1.0000001",
        "999999.5",
        "1.0e6",
        "0.1",
        "0.30000000000000004",
        "123456.78901234567",
        "1.7976931348623157e308",
        "2.2250738585072014e-308",
        "123456789012345678901234567890",
        "0.000001234",
        "-.0001e-3",
        "",
        " ",
        "x",
        ".",
        "-",
        "+",
        "+-2",
        "--2",
        "e5",
        ".e5",
        "n",
        "i",
        "na",
        "in",
        "-n",
        "+i",
    };

    for (const std::string text : texts)
    {
        const auto expected = juce::String (text).getDoubleValue();
        const auto actual = KeyprismProcessor::readBarText (text);

        EXPECT_NEAR (actual, expected, std::abs (expected) * 1.0e-15) << '"' << text << '"';

        // Where there is a number, it is the exact one.
        const auto numberStart = text.find_first_of ("0123456789.");

        if (numberStart != std::string::npos && std::abs (expected) > 0.0)
        {
            EXPECT_TRUE (sameDouble (actual, exactValueOf (text))) << '"' << text << "\" reads as " << describe (actual);
        }
    }
}

TEST (StateNumberText, BarTextsWithADefinedValueWhereJuceHasNone)
{
    struct Case
    {
        const char* text;
        double expected;
    };

    const Case cases[] = {
        // Exponents too large for an int: JUCE's conversion overflows, here they saturate.
        { "1e3080000000", infinity },
        { "-1e3080000000", -infinity },
        { "1.1111111e3081111111111111111111111111111111111000e6", infinity },
        { "0.30000000e3080000000045.0", infinity },
        { "1e-3080000000", 0.0 },
        { "-1e-3080000000", -0.0 },
        { "0e99999999999999999999", 0.0 },
        // Not a number, and infinity, in any case and with any tail: dropped by the loader.
        { "nan", std::numeric_limits<double>::quiet_NaN() },
        { "-NaN", std::numeric_limits<double>::quiet_NaN() },
        { "nanx", std::numeric_limits<double>::quiet_NaN() },
        { "INF", infinity },
        { "-Infinity", -infinity },
        { "1e400", infinity },
        { "-1e400", -infinity },
        { "1e-400", 0.0 },
        { "-1e-400", -0.0 },
        // JUCE gives 0 for exponents below -308 and infinity above 309 whatever the digits.
        { "100000e-310", 1.0e-305 },
        { "0.0001e310", 1.0e306 },
        { "0.000000000001e310", 1.0e298 },
        { "1e-320", exactValueOf ("1e-320") },
        { "4.9e-324", std::numeric_limits<double>::denorm_min() },
        // JUCE counts zeros after the point among the 18 digits it keeps.
        { "0.00006999999999999999", exactValueOf ("0.00006999999999999999") },
        { "0.000000000000000000001", 1.0e-21 },
        // The sign of zero as JUCE gives it: "-0" is +0, "-0.0" is -0.
        { "-0", 0.0 },
        { "-00", 0.0 },
        { "-0.", 0.0 },
        { "-0e5", 0.0 },
        { "-0.0", -0.0 },
        { "-.0", -0.0 },
    };

    for (const auto& c : cases)
    {
        const auto actual = KeyprismProcessor::readBarText (c.text);
        EXPECT_TRUE (sameDouble (actual, c.expected)) << '"' << c.text << "\" reads as " << describe (actual) << ", not " << describe (c.expected);
    }

    // A mantissa of any length is read in full: 400 zeros after the point, then a 1.
    EXPECT_EQ (KeyprismProcessor::readBarText ("0." + std::string (400, '0') + "1e450"), 1.0e49);
    EXPECT_EQ (KeyprismProcessor::readBarText ("1" + std::string (400, '0') + "e-399"), 10.0);
    EXPECT_EQ (KeyprismProcessor::readBarText ("1" + std::string (400, '0')), infinity);
}

TEST (StateNumberText, ColourModeTextsReadAsAtoiReadsThemThenClamped)
{
    const char* texts[] = { "0", "1", "2", "3", "7", "-1", "2.9", "blue", "", "  +2", "\t\n\v\f\r 1", "3rd",
                            "0002", "+-2", "- 2", "-0", "2147483647", "-2147483648", "x3", "0x3" };

    for (const std::string text : texts)
        EXPECT_EQ (KeyprismProcessor::readColourModeText (text), juce::jlimit (0, 3, std::atoi (text.c_str()))) << '"' << text << '"';

    // Beyond an int, atoi's result is undefined (glibc wraps 4294967297 to 1); here a large
    // number stays large and clamps to 3, a large negative one to 0.
    for (const char* text : { "4294967297", "99999999999999999999", "9223372036854775808", "3000000000" })
        EXPECT_EQ (KeyprismProcessor::readColourModeText (text), 3) << text;

    for (const char* text : { "-4294967297", "-99999999999999999999", "-2147483649" })
        EXPECT_EQ (KeyprismProcessor::readColourModeText (text), 0) << text;
}

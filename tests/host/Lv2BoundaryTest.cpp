// Saved states handed to the built LV2 through its state extension's restore, as a host does
// when it opens a session: the wrapper decodes JUCE's base-64 text before the plug-in sees a byte.
#include "Lv2StateHost.h"

#include "PeakResidentSize.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
/** The bundle folder; KEYPRISM_LV2_BUNDLE names another build's, such as one of JUCE as released. */
std::string bundlePath()
{
    if (const auto* other = std::getenv ("KEYPRISM_LV2_BUNDLE"))
        return other;

    return KEYPRISM_TEST_LV2_BUNDLE;
}

class Lv2Boundary : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE (host.ok()) << host.error(); }

    lv2state::Host host { bundlePath(), KEYPRISM_TEST_LV2_URI };
};

TEST_F (Lv2Boundary, SavedTextLoadsAsItself)
{
    const auto saved = host.save();
    ASSERT_TRUE (saved.has_value());
    ASSERT_GT (saved->size(), 2u);

    // With its terminator, as the wrapper stores it, and without, as a host may hand it back.
    for (const auto& text : { *saved, saved->substr (0, saved->find ('\0')) })
    {
        EXPECT_TRUE (host.restore (text));
        EXPECT_EQ (host.save(), saved);
    }
}

// The length before the dot was taken as the block's size, unchecked: "-1." asked for SIZE_MAX
// bytes and wrote through the failed allocation, "2000000000." allocated and zeroed 2 GB. Such a
// text is refused now and changes nothing.
TEST_F (Lv2Boundary, LengthPrefixThatTheTextCannotHoldIsRefused)
{
    const auto saved = host.save();
    ASSERT_TRUE (saved.has_value());
    const auto peakBefore = peakResidentKb();

    const std::string cases[] = {
        std::string ("-1.\0", 4),
        std::string ("-2147483648.AAAA\0", 17),
        std::string ("4294967295.\0", 12),
        std::string ("2000000000.AAAAAAAA\0", 20),
        std::string ("99999999999999999999.\0", 22),
        std::string ("13.AAAAAAAAAAAAAAAAA\0", 21), // 17 characters hold 12 bytes
        std::string (" 12.AAAAAAAAAAAAAAAA\0", 21),
        std::string ("+12.AAAAAAAAAAAAAAAA\0", 21),
        std::string (".AAAA\0", 6),
        std::string ("12AAAAAAAAAAAAAAAA\0", 19),
        std::string ("\0", 1),
        std::string(),
    };

    for (const auto& text : cases)
    {
        EXPECT_FALSE (host.restore (text)) << '"' << text.c_str() << '"';
        EXPECT_EQ (host.save(), saved) << '"' << text.c_str() << '"';
    }

    EXPECT_LT (peakResidentKb() - peakBefore, 64 * 1024);
}
} // namespace

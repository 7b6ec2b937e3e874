/*
 * Drives the editor's sparks by hand and checks how they are thrown, moved, dropped and counted.
 * The tests write straight into the editor's spark list and random generator, then call its spawn,
 * update or tick method themselves. Where the number of random draws matters, a second generator
 * with the same seed is advanced by the expected count and both must then give the same next
 * values. Expected fields come from recorded rows, from ranges, or from one step worked out in the
 * test.
 */
#include "EditorFixture.h"
#include "SparkChecks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace
{
class Particles : public editortest::EditorFixture
{
protected:
    // The tests make each tick themselves; one arriving between two steps would move the sparks
    // and draw from the generator.
    void SetUp() override { stopFrames(); }

    // The arguments are the fields that decide motion and removal, and size can serve as a label
    // since a step leaves it alone. The rest is fixed, so that x after one step is 50 + sin (0.59)
    // * 0.2.
    static Particle spark (float y, float vy, float life, float size = 3.0f)
    {
        Particle p;
        p.x = 50.0f;
        p.y = y;
        p.vy = vy;
        p.life = life;
        p.size = size;
        p.phase = 0.5f;
        p.sway = 0.2f;
        p.colour = juce::Colours::orange;
        return p;
    }
};
} // namespace

TEST_F (Particles, AFixedSeedGivesTheSparksOfAKnownGoodRun)
{
    // Seven draws per spark in field order, each scaled into its field: these rows were printed by
    // a run of the code that the pictures were approved with.
    const struct
    {
        int seed;
        float x, y, velocity;
        juce::uint32 colour;
        std::vector<Particle> sparks;
    } cases[] = {
        { 12345, 100.0f, 200.0f, 0.5f, 0xff11aa77, { { 96.8470535f, 201.193039f, -2.71605897f, 0.459289908f, 2.1288023f, 6.25045061f, 0.445827723f, juce::Colour (0xff11aa77) }, { 97.7417908f, 199.10643f, -3.11871958f, 0.360369742f, 4.47424507f, 0.982359588f, 0.326185882f, juce::Colour (0xff11aa77) } } },
        { -9, 500.0f, 40.0f, 1.0f, 0xffff0000, { { 503.993561f, 39.6891022f, -4.36753082f, 0.38435334f, 3.49183702f, 3.996068f, 0.196486309f, juce::Colour (0xffff0000) } } },
    };

    for (const auto& c : cases)
    {
        // Spawning appends to the list, so sparks of the case before would shift the indices
        // compared below.
        editor.particles.clear();
        editor.random.setSeed (c.seed);
        editor.spawnParticles (c.x, c.y, c.velocity, juce::Colour (c.colour), (int) c.sparks.size());
        // Stops the test on a wrong count, because the loop below indexes both lists.
        ASSERT_EQ (editor.particles.size(), c.sparks.size()) << "seed " << c.seed;

        for (size_t i = 0; i < c.sparks.size(); ++i)
            EXPECT_TRUE (sparkchecks::sameSpark (editor.particles[i], c.sparks[i])) << "seed " << c.seed << " spark " << i;

        juce::Random reference (c.seed);

        // Two sparks make 14 draws, one makes 7. A draw added, dropped or skipped in spawning
        // leaves the generators apart even if the fields still look right.
        for (size_t i = 0; i < 7 * c.sparks.size(); ++i)
            reference.nextFloat();

        EXPECT_TRUE (sparkchecks::sameState (editor.random, reference)) << "seven draws a spark, seed " << c.seed;
    }
}

TEST_F (Particles, SparksFillTheRangesTheirFormulasGive)
{
    // Each field is a draw from 0 to 1 scaled into a range. A thousand sparks stay inside every
    // range and reach to within 3 % of both its ends, so a wrong scale or offset shows.
    struct Range
    {
        // The seen limits start at the opposite extremes of float, so the first value replaces
        // both.
        const char* field;
        float low, high;
        float seenLow = std::numeric_limits<float>::max();
        float seenHigh = std::numeric_limits<float>::lowest();
    };

    // Seeded once for all three velocities: the draws run on from one to the next, and every run
    // sees the same extremes.
    editor.random.setSeed (314159);

    for (const auto velocity : { 0.0f, 0.3f, 1.0f })
    {
        // Velocity enters only vy, which is negative because sparks rise: -2.6 to -1.6 at velocity
        // 0, -4.8 to -3.8 at velocity 1. The faster end is therefore the low one.
        Range ranges[] = { { "x from the spawn point", -4.0f, 4.0f },
                           { "y from the spawn point", -2.0f, 2.0f },
                           { "vy", -(velocity * 2.2f + 2.6f), -(velocity * 2.2f + 1.6f) },
                           { "life", 0.28f, 0.55f },
                           { "size", 2.0f, 5.0f },
                           { "phase", 0.0f, 6.2831855f },
                           { "sway", 0.15f, 0.5f } };

        for (int i = 0; i < 1000; ++i)
        {
            editor.particles.clear();
            editor.spawnParticles (500.0f, 300.0f, velocity, juce::Colours::white, 1);
            const auto& p = editor.particles.front();
            // Same order as the rows of ranges, since the two are paired by index.
            const float values[] = { p.x - 500.0f, p.y - 300.0f, p.vy, p.life, p.size, p.phase, p.sway };

            for (size_t f = 0; f < std::size (ranges); ++f)
            {
                ranges[f].seenLow = std::min (ranges[f].seenLow, values[f]);
                ranges[f].seenHigh = std::max (ranges[f].seenHigh, values[f]);
            }
        }

        for (const auto& r : ranges)
        {
            // For life the margin is 0.03 * 0.27 = 0.0081, so the lowest value must fall below
            // 0.2881 and the highest above 0.5419. A thousand even draws miss such a strip with a
            // chance of about 6e-14.
            const auto margin = 0.03f * (r.high - r.low);
            EXPECT_GE (r.seenLow, r.low - 1.0e-5f) << r.field << " at velocity " << velocity;
            EXPECT_LE (r.seenHigh, r.high + 1.0e-5f) << r.field << " at velocity " << velocity;
            EXPECT_LT (r.seenLow, r.low + margin) << r.field << " at velocity " << velocity;
            EXPECT_GT (r.seenHigh, r.high - margin) << r.field << " at velocity " << velocity;
        }
    }
}

TEST (ParticlesFromOneSeed, TwoEditorsWithOneSeedThrowTheSameSparks)
{
    editortest::EditorHarness a, b, c;

    for (auto* harness : { &a, &b, &c })
    {
        harness->editor->stopTimer();

        for (const auto note : { 48, 60, 64, 67 })
            editortest::pressNote (harness->processor, note, 20 + note);
    }

    // Seeded before the first tick, so that a and b draw the same values from there on; c differs
    // from them in nothing but its seed.
    a.editor->random.setSeed (99);
    b.editor->random.setSeed (99);
    c.editor->random.setSeed (100);

    for (int i = 0; i < 40; ++i)
    {
        a.editor->timerCallback();
        b.editor->timerCallback();
        c.editor->timerCallback();
    }

    // 160 is one spark for each of four notes in each of 40 ticks. The check also keeps two empty
    // lists from passing as equal.
    ASSERT_GT (a.editor->particles.size(), 160u);
    EXPECT_TRUE (sparkchecks::identical (a.editor->particles, b.editor->particles));
    EXPECT_FALSE (sparkchecks::identical (a.editor->particles, c.editor->particles)) << "the seed made no difference";
}

TEST_F (Particles, TheCapOf1500IsTestedOncePerCall)
{
    // The size is compared with the cap before the first spark, so a list of exactly 1500 still
    // takes the whole call and ends at 1502, while 1501 takes none. A refused call must draw
    // nothing, or later sparks from the same seed would change.
    const struct
    {
        size_t before;
        int count;
        size_t after;
        int draws;
    } cases[] = {
        { 1500, 2, 1502, 14 },
        { 1501, 2, 1501, 0 },
        { 1502, 1, 1502, 0 },
        { 1499, 2, 1501, 14 },
        { 0, 0, 0, 0 },
        { 1500, 0, 1500, 0 },
    };

    for (const auto& c : cases)
    {
        editor.particles.assign (c.before, spark (100.0f, -1.0f, 0.5f));
        editor.random.setSeed (55);
        editor.spawnParticles (10.0f, 10.0f, 1.0f, juce::Colours::red, c.count);

        EXPECT_EQ (editor.particles.size(), c.after) << "before " << c.before << " count " << c.count;

        juce::Random reference (55);

        for (int i = 0; i < c.draws; ++i)
            reference.nextFloat();

        EXPECT_TRUE (sparkchecks::sameState (editor.random, reference)) << "before " << c.before << " count " << c.count;
    }
}

TEST_F (Particles, UpdateMovesEverySparkOneStep)
{
    editor.particles = { spark (100.0f, -2.5f, 0.5f), spark (40.0f, -4.0f, 0.3f) };
    // A phase late in the circle makes the sine negative: sin (6.09) * 0.5 is about -0.096, so
    // this spark sways left to 49.904 while the first goes right to 50.111.
    editor.particles[1].phase = 6.0f;
    editor.particles[1].sway = 0.5f;
    editor.updateParticles();

    ASSERT_EQ (editor.particles.size(), 2u);
    const auto& a = editor.particles[0];
    EXPECT_FLOAT_EQ (a.y, 97.5f);
    EXPECT_FLOAT_EQ (a.phase, 0.59f);
    EXPECT_NEAR (a.x, 50.0f + std::sin (0.59f) * 0.2f, 1.0e-5f) << "the sway uses the new phase";
    EXPECT_FLOAT_EQ (a.life, 0.4994f);
    EXPECT_FLOAT_EQ (a.vy, -2.5f);
    EXPECT_FLOAT_EQ (a.size, 3.0f);

    const auto& b = editor.particles[1];
    EXPECT_FLOAT_EQ (b.y, 36.0f);
    EXPECT_NEAR (b.x, 50.0f + std::sin (6.09f) * 0.5f, 1.0e-5f);
}

TEST_F (Particles, UpdateRemovesDeadSparksAndKeepsTheOrder)
{
    // The size field names each spark.
    editor.particles = {
        spark (-18.0f, -2.0f, 0.5f, 1.0f),    // y becomes exactly -20: survives
        spark (-18.0f, -2.5f, 0.5f, 2.0f),    // y -20.5: removed
        spark (100.0f, -1.0f, 0.0006f, 3.0f), // life becomes exactly 0: removed
        spark (100.0f, -1.0f, 0.0007f, 4.0f), // life just above 0: survives
        spark (100.0f, -1.0f, -0.1f, 5.0f),   // already dead: removed
        spark (500.0f, 3.0f, 0.4f, 6.0f),     // moving down: survives
    };
    editor.updateParticles();

    // The limits are tested after the step: y below -20 or life not above 0 removes a spark.
    // Filling the gaps from the end of the list would leave sizes 1, 6, 4 instead of 1, 4, 6.
    ASSERT_EQ (editor.particles.size(), 3u);
    EXPECT_EQ (editor.particles[0].size, 1.0f);
    EXPECT_EQ (editor.particles[0].y, -20.0f);
    EXPECT_EQ (editor.particles[1].size, 4.0f);
    EXPECT_EQ (editor.particles[2].size, 6.0f);
}

TEST_F (Particles, ReleasingANoteLeavesItsSparksFlying)
{
    editortest::pressNote (h.processor, 60, 60);
    editor.timerCallback();
    editor.timerCallback();
    // A copy, taken before the release, since the next tick changes the editor's own list.
    const auto thrown = editor.particles;
    ASSERT_GE (thrown.size(), 2u);

    editortest::releaseNote (h.processor, 60);
    editor.timerCallback();

    ASSERT_EQ (editor.particles.size(), thrown.size()) << "no new sparks, none removed";

    // The expected list is the copy moved one step by another editor, compared bit for bit, so the
    // release may alter no field, the colour included.
    EXPECT_TRUE (sparkchecks::identical (editor.particles, sparkchecks::movedOnce (thrown))) << "the release changed its sparks";
}

TEST_F (Particles, ANewEditorStartsWithoutSparks)
{
    editortest::pressNote (h.processor, 60);
    editor.timerCallback();
    // Without sparks in the old editor, an empty list in the new one would prove nothing.
    ASSERT_FALSE (editor.particles.empty());

    h.reopen();
    EXPECT_TRUE (h.editor->particles.empty());
}

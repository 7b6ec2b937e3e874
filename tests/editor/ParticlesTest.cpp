#include "EditorTestSupport.h"
#include "SparkFormula.h"

#include <gtest/gtest.h>

namespace
{
class Particles : public ::testing::Test
{
protected:
    editortest::EditorHarness h;
    KeyprismEditor& editor = *h.editor;

    void SetUp() override { editor.stopTimer(); }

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

TEST_F (Particles, SparkFieldsComeFromSevenDrawsInFieldOrder)
{
    const auto colour = juce::Colour (0xff11aa77);

    for (const auto seed : { 0, 12345, -9 })
    {
        editor.particles.clear();
        editor.random.setSeed (seed);
        editor.spawnParticles (100.0f, 200.0f, 0.5f, colour, 2);

        // The table's formulas with the draws written out for this seed.
        juce::Random r (seed);
        ASSERT_EQ (editor.particles.size(), 2u);

        for (size_t i = 0; i < 2; ++i)
        {
            float d[7];

            for (auto& v : d)
                v = r.nextFloat();

            const auto& p = editor.particles[i];
            EXPECT_FLOAT_EQ (p.x, d[0] * 8.0f + 100.0f - 4.0f) << "seed " << seed;
            EXPECT_FLOAT_EQ (p.y, d[1] * 4.0f + 200.0f - 2.0f) << "seed " << seed;
            EXPECT_FLOAT_EQ (p.vy, -((0.5f * 2.2f + 1.6f) + d[2])) << "seed " << seed;
            EXPECT_FLOAT_EQ (p.life, d[3] * 0.27f + 0.28f) << "seed " << seed;
            EXPECT_FLOAT_EQ (p.size, d[4] * 3.0f + 2.0f) << "seed " << seed;
            EXPECT_FLOAT_EQ (p.phase, d[5] * 6.2831855f) << "seed " << seed;
            EXPECT_FLOAT_EQ (p.sway, d[6] * 0.35f + 0.15f) << "seed " << seed;
            EXPECT_EQ (p.colour, colour);
        }

        EXPECT_TRUE (sparkformula::sameState (editor.random, r)) << "exactly fourteen draws, seed " << seed;
    }
}

TEST_F (Particles, SparksStayInsideTheirRanges)
{
    editor.random.setSeed (314159);

    for (const auto velocity : { 0.0f, 0.3f, 1.0f })
    {
        for (int i = 0; i < 400; ++i)
        {
            editor.particles.clear();
            editor.spawnParticles (500.0f, 300.0f, velocity, juce::Colours::white, 1);
            const auto& p = editor.particles.front();

            EXPECT_LE (std::abs (p.x - 500.0f), 4.0f);
            EXPECT_LE (std::abs (p.y - 300.0f), 2.0f);
            EXPECT_LE (p.vy, -(velocity * 2.2f + 1.6f));
            EXPECT_GE (p.vy, -(velocity * 2.2f + 2.6f));
            EXPECT_GE (p.life, 0.28f);
            EXPECT_LE (p.life, 0.55f);
            EXPECT_GE (p.size, 2.0f);
            EXPECT_LE (p.size, 5.0f);
            EXPECT_GE (p.phase, 0.0f);
            EXPECT_LE (p.phase, 6.2831855f);
            EXPECT_GE (p.sway, 0.15f);
            EXPECT_LE (p.sway, 0.5f);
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

    a.editor->random.setSeed (99);
    b.editor->random.setSeed (99);
    c.editor->random.setSeed (100);

    for (int i = 0; i < 40; ++i)
    {
        a.editor->timerCallback();
        b.editor->timerCallback();
        c.editor->timerCallback();
    }

    ASSERT_GT (a.editor->particles.size(), 160u);
    EXPECT_TRUE (sparkformula::identical (a.editor->particles, b.editor->particles));
    EXPECT_FALSE (sparkformula::identical (a.editor->particles, c.editor->particles)) << "the seed made no difference";
}

TEST_F (Particles, TheCapOf1500IsTestedOncePerCall)
{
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

        EXPECT_TRUE (sparkformula::sameState (editor.random, reference)) << "before " << c.before << " count " << c.count;
    }
}

TEST_F (Particles, UpdateMovesEverySparkOneStep)
{
    editor.particles = { spark (100.0f, -2.5f, 0.5f), spark (40.0f, -4.0f, 0.3f) };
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
    const auto thrown = editor.particles;
    ASSERT_GE (thrown.size(), 2u);

    editortest::releaseNote (h.processor, 60);
    editor.timerCallback();

    ASSERT_EQ (editor.particles.size(), thrown.size()) << "no new sparks, none removed";

    for (size_t i = 0; i < thrown.size(); ++i)
        EXPECT_TRUE (sparkformula::sameSpark (editor.particles[i], sparkformula::step (thrown[i]))) << "spark " << i;
}

TEST_F (Particles, ANewEditorStartsWithoutSparks)
{
    editortest::pressNote (h.processor, 60);
    editor.timerCallback();
    ASSERT_FALSE (editor.particles.empty());

    h.reopen();
    EXPECT_TRUE (h.editor->particles.empty());
}

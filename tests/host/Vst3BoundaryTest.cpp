// Saved states handed to the built VST3 through component->setState, as a host hands them: the
// wrapper reads the stream and its own trailer before the plug-in sees a byte, so these run the
// bundle itself through the SDK's interfaces with each kind of stream.
#include "Vst3StateHost.h"

#include "PeakResidentSize.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace
{
using vst3state::Bytes;
using vst3state::StreamKind;

constexpr StreamKind allKinds[] = { StreamKind::sized, StreamKind::unsized, StreamKind::shortReads, StreamKind::sizeTooLarge };
constexpr char magic[] = "JUCEPrivateData";
constexpr size_t magicSize = sizeof (magic) - 1;

Bytes readFile (const std::filesystem::path& path)
{
    std::ifstream in (path, std::ios::binary);
    return Bytes (std::istreambuf_iterator<char> (in), {});
}

void append (Bytes& b, const void* data, size_t size)
{
    b.insert (b.end(), static_cast<const unsigned char*> (data), static_cast<const unsigned char*> (data) + size);
}

void appendUint64 (Bytes& b, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        b.push_back ((unsigned char) (v >> (8 * i)));
}

/** A wrapper state: the plug-in's bytes, the zero padding, private data, its size and the magic. */
Bytes wrapperState (const Bytes& pluginPart, const Bytes& privateData, uint64_t claimedSize)
{
    Bytes b = pluginPart;
    appendUint64 (b, 0);
    append (b, privateData.data(), privateData.size());
    appendUint64 (b, claimedSize);
    append (b, magic, magicSize);
    return b;
}

Bytes wrapperState (const Bytes& pluginPart, const Bytes& privateData)
{
    return wrapperState (pluginPart, privateData, privateData.size());
}

/** The private data tree as ValueTree::writeToStream writes it, with a Bypass bool. */
Bytes privateTree (bool bypass)
{
    Bytes b;
    append (b, magic, magicSize + 1);
    append (b, "\x01\x01", 2); // one property
    append (b, "Bypass", 7);
    append (b, "\x01\x01", 2);    // the var's size, 1
    b.push_back (bypass ? 2 : 3); // bool true / false
    b.push_back (0);              // no children
    return b;
}

/** A tree followed by bytes that are not part of it. */
Bytes withStrayBytes (Bytes tree, const char* stray, size_t size)
{
    append (tree, stray, size);
    return tree;
}

/** A plug-in state as copyXmlToBinary writes it: magic, the text's length, the text and a 0. */
Bytes keyprismBlob (const std::string& xml)
{
    Bytes b { 0x56, 0x43, 0x32, 0x21 };

    for (int i = 0; i < 4; ++i)
        b.push_back ((unsigned char) (xml.size() >> (8 * i)));

    append (b, xml.data(), xml.size());
    b.push_back (0);
    return b;
}

/** The bundle's module; KEYPRISM_VST3_MODULE names another build's, such as one of JUCE as released. */
std::string modulePath()
{
    if (const auto* other = std::getenv ("KEYPRISM_VST3_MODULE"))
        return other;

    return KEYPRISM_TEST_MODULE;
}

class Vst3Boundary : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (host.ok()) << host.error();
#ifdef KEYPRISM_TEST_DEMO_STATE
        demoBlob = readFile (KEYPRISM_TEST_DEMO_STATE);
        ASSERT_FALSE (demoBlob.empty()) << KEYPRISM_TEST_DEMO_STATE;
#else
        // A build without the demo tool (Windows) takes the demo's plug-in bytes from the kept
        // wrapper state, without its trailer; the first case checks that the two agree.
        demoBlob = readFile (std::filesystem::path (KEYPRISM_TEST_SOURCE_DIR) / "demo-wrapper-state.bin");
        const auto trailerSize = wrapperState ({}, privateTree (false)).size();
        ASSERT_GT (demoBlob.size(), trailerSize);
        demoBlob.resize (demoBlob.size() - trailerSize);
#endif
        ASSERT_TRUE (host.setState (demoBlob, StreamKind::sized));
        demoState = host.getState();
        ASSERT_GT (demoState.size(), demoBlob.size());
    }

    /** Back to the demo's chords and no bypass, whatever the last case left. */
    void reset() { ASSERT_TRUE (host.setState (demoState, StreamKind::sized)); }

    /** Loads the bytes through each kind of stream, each time from the demo's state, and expects
        the same state from all of them, one that loads again as itself. Returns that state. */
    Bytes loadThroughEveryStream (const Bytes& input, int maxRead, const std::string& what)
    {
        Bytes first;

        for (const auto kind : allKinds)
        {
            reset();
            host.setState (input, kind, maxRead);
            const auto loaded = host.getState();
            EXPECT_FALSE (loaded.empty()) << what << " through a " << nameOf (kind) << " stream";

            if (kind == StreamKind::sized)
                first = loaded;
            else
                EXPECT_EQ (loaded, first) << what << ": a " << nameOf (kind) << " stream loads another state than a sized one";

            EXPECT_TRUE (host.setState (loaded, kind, maxRead));
            EXPECT_EQ (host.getState(), loaded) << what << ": the state it loaded does not load as itself";
        }

        return first;
    }

    vst3state::Host host { modulePath() };
    Bytes demoBlob, demoState;
};

// The wrapper's own bytes must stay as they were, so every saved project opens in older builds.
TEST_F (Vst3Boundary, GetStateWritesTheSameBytesAsBefore)
{
    const auto before = readFile (std::filesystem::path (KEYPRISM_TEST_SOURCE_DIR) / "demo-wrapper-state.bin");
    ASSERT_FALSE (before.empty());
    EXPECT_EQ (demoState, before);
    EXPECT_EQ (demoState, wrapperState (demoBlob, privateTree (false)));
}

TEST_F (Vst3Boundary, DemoStateLoadsTheSameThroughShortReads)
{
    vst3state::Host fresh (modulePath());
    ASSERT_TRUE (fresh.ok()) << fresh.error();
    const auto empty = fresh.getState();
    ASSERT_NE (empty, demoState);

    for (const int maxRead : { 1, 3, 4095 })
    {
        ASSERT_TRUE (fresh.setState (empty, StreamKind::sized));
        EXPECT_TRUE (fresh.setState (demoState, StreamKind::shortReads, maxRead));
        EXPECT_EQ (fresh.getState(), demoState) << "reads of at most " << maxRead << " bytes";
    }
}

TEST_F (Vst3Boundary, PrivateDataBypassIsRestored)
{
    const auto bypassed = wrapperState (demoBlob, privateTree (true));

    for (const auto kind : allKinds)
    {
        reset();
        EXPECT_TRUE (host.setState (bypassed, kind, 7));
        EXPECT_EQ (host.getState(), bypassed) << nameOf (kind);
    }
}

// Trailers the bytes do not hold, and private trees that ValueTree::readFromData would have
// followed into a hang, a huge allocation or a stack overflow. Each loads the demo's chords
// (the plug-in's part is intact) and leaves the bypass off, through every kind of stream.
TEST_F (Vst3Boundary, HostileTrailersLoadThePluginPartOnly)
{
    const auto size = wrapperState (demoBlob, privateTree (false)).size();

    Bytes manyChildren;
    append (manyChildren, magic, magicSize + 1);
    append (manyChildren, "\x00\x04\x00\x00\x00\x80", 6); // no properties, 2^31 children

    Bytes manyProperties;
    append (manyProperties, magic, magicSize + 1);
    append (manyProperties, "\x04\x00\x00\x00\x80", 5); // 2^31 properties
    append (manyProperties, "Bypass\x00\x01\x01\x02", 10);

    Bytes deep;
    for (int i = 0; i < 100000; ++i)
    {
        append (deep, magic, magicSize + 1);
        append (deep, "\x00\x01\x01", 3); // no properties, one child
    }

    const struct
    {
        const char* name;
        Bytes state;
    } cases[] = {
        { "private size 0", wrapperState (demoBlob, privateTree (true), 0) },
        { "private size 1", wrapperState (demoBlob, privateTree (true), 1) },
        { "private size of the blob", wrapperState (demoBlob, privateTree (true), size) },
        { "private size of the blob - 1", wrapperState (demoBlob, privateTree (true), size - 1) },
        { "private size 2^63", wrapperState (demoBlob, privateTree (true), uint64_t (1) << 63) },
        { "private size 2^64 - 1", wrapperState (demoBlob, privateTree (true), ~uint64_t (0)) },
        { "2^31 children", wrapperState (demoBlob, manyChildren) },
        { "2^31 properties", wrapperState (demoBlob, manyProperties) },
        { "nested 100,000 deep", wrapperState (demoBlob, deep) },
        { "a stray 0 after a tree with Bypass on", wrapperState (demoBlob, withStrayBytes (privateTree (true), "", 1)) },
        { "stray bytes after a tree with Bypass on", wrapperState (demoBlob, withStrayBytes (privateTree (true), "junk", 4)) },
    };

    for (const auto& c : cases)
        EXPECT_EQ (loadThroughEveryStream (c.state, 4096, c.name), demoState) << c.name;
}

TEST_F (Vst3Boundary, MagicWithNothingBeforeItChangesNothing)
{
    Bytes onlyMagic (magic, magic + magicSize);
    Bytes sizeAndMagic;
    appendUint64 (sizeAndMagic, 0);
    append (sizeAndMagic, magic, magicSize);
    Bytes paddingSizeAndMagic;
    appendUint64 (paddingSizeAndMagic, 0);
    append (paddingSizeAndMagic, sizeAndMagic.data(), sizeAndMagic.size());

    for (const auto* state : { &onlyMagic, &sizeAndMagic, &paddingSizeAndMagic })
        EXPECT_EQ (loadThroughEveryStream (*state, 1, std::to_string (state->size()) + " bytes"), demoState);
}

// The private data's size may reach back to the end of the padding, no further. At exactly that
// limit the whole blob before the trailer is private data: the plug-in gets none of it, and a
// tree there is read. One to eight bytes more and the trailer is not the wrapper's: the whole
// blob is the plug-in's, with its chords, and the tree in it is not read.
TEST_F (Vst3Boundary, PrivateSizesAtAndJustPastTheLimit)
{
    const auto bypassedDemo = wrapperState (demoBlob, privateTree (true));
    const auto atTheLimit = wrapperState ({}, privateTree (true));
    EXPECT_EQ (loadThroughEveryStream (atTheLimit, 4096, "private data filling the blob"), bypassedDemo) << "the tree filling the blob was not read for Bypass";

    // Another list than the demo's, so that a load that gives the plug-in nothing shows.
    const auto otherBlob = keyprismBlob ("<KeyprismState colourMode=\"3\"><Chords><Chord bar=\"5.5\" symbol=\"Ebm7\"/></Chords></KeyprismState>");
    reset();
    ASSERT_TRUE (host.setState (otherBlob, StreamKind::sized));
    const auto otherState = host.getState();
    ASSERT_NE (otherState, demoState);
    const auto tree = privateTree (true);
    const auto limit = uint64_t (otherBlob.size() + tree.size());

    for (uint64_t over = 1; over <= 8; ++over)
    {
        const auto what = "private size " + std::to_string (over) + " past the limit";
        const auto loaded = loadThroughEveryStream (wrapperState (otherBlob, tree, limit + over), 4096, what);
        EXPECT_EQ (loaded, otherState) << what << (loaded == demoState ? ": the plug-in got none of it and kept the demo's chords" : "");
    }
}

// A project damaged on disk: every bit of the trailer flipped in turn. Whatever each loads, it
// loads the same through every stream, and loads again as itself.
TEST_F (Vst3Boundary, FlippedBitsInTheTrailerLoadConsistently)
{
    ASSERT_GE (demoState.size(), 24u);

    for (size_t byte = demoState.size() - 24; byte < demoState.size(); ++byte)
    {
        for (int bit = 0; bit < 8; ++bit)
        {
            auto damaged = demoState;
            damaged[byte] ^= (unsigned char) (1 << bit);
            loadThroughEveryStream (damaged, 3, "byte " + std::to_string (byte) + " bit " + std::to_string (bit));
        }
    }
}

// The inputs that crashed, hung or scrambled the state through JUCE 8.0.6's wrapper as released.
TEST_F (Vst3Boundary, KeptFindingsLoadSafely)
{
    const std::filesystem::path folder (KEYPRISM_TEST_BOUNDARY_REGRESSIONS);
    std::vector<std::filesystem::path> files;

    for (const auto& entry : std::filesystem::directory_iterator (folder))
        files.push_back (entry.path());

    std::sort (files.begin(), files.end());
    ASSERT_GE (files.size(), 17u) << folder;

    const auto peakBefore = peakResidentKb();

    for (const auto& file : files)
        for (const int maxRead : { 1, 3, 4096, 65536 })
            loadThroughEveryStream (readFile (file), maxRead, file.filename().string() + " in reads of " + std::to_string (maxRead));

    // ValueTree::readFromData asked for 9.5 GB and more here; the wrapper's bound is 100 MiB,
    // and AddressSanitizer's quarantine may keep another 256 MB of what was freed.
    EXPECT_LT (peakResidentKb() - peakBefore, 768 * 1024);
}

// The short-read findings: through a sized stream one loads its chords and the other changes
// nothing; in reads of 1 or 3 bytes they must do the same.
TEST_F (Vst3Boundary, ShortReadFindingsLoadWhatTheyHold)
{
    const std::filesystem::path folder (KEYPRISM_TEST_BOUNDARY_REGRESSIONS);
    vst3state::Host fresh (modulePath());
    ASSERT_TRUE (fresh.ok()) << fresh.error();
    const auto empty = fresh.getState();

    for (const auto* name : { "F2-short-reads-chords-lost.stream", "F2-short-reads-scramble-state.stream" })
    {
        const auto state = readFile (folder / name);
        ASSERT_FALSE (state.empty()) << name;
        ASSERT_TRUE (fresh.setState (empty, StreamKind::sized));
        ASSERT_TRUE (fresh.setState (state, StreamKind::sized));
        const auto expected = fresh.getState();

        if (std::string (name).find ("chords-lost") != std::string::npos)
        {
            EXPECT_NE (expected, empty) << name << " holds chords";
        }

        for (const int maxRead : { 1, 3 })
        {
            ASSERT_TRUE (fresh.setState (empty, StreamKind::sized));
            EXPECT_TRUE (fresh.setState (state, StreamKind::shortReads, maxRead));
            EXPECT_EQ (fresh.getState(), expected) << name << " in reads of " << maxRead;
        }
    }
}
} // namespace

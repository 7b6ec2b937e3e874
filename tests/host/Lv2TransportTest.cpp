// The LV2 bundle under a host of our own that writes the transport as LV2's time extension lets a
// host do: one time:Position when the transport changes, none while it rolls (as jalv under JACK
// does, with bar and barBeat and no absolute beat), against a host that sends one every block.
// The bar is read where Learn writes it: each learned chord sits at the processor's bar of the
// block it sounded in.
#include "processor/SavedStateNames.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <array>
#include <cmath>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr uint32_t blockSize = 512;

/** A transport as a host's time:Position object describes it; unset fields are left out. */
struct Transport
{
    double frame = 0.0;
    float speed = 1.0f;
    float bpm = 120.0f;                       // beats of the meter's unit a minute, as LV2 counts them
    std::optional<int> beatsPerBar, beatUnit; // the meter, when the host sends it
    int64_t bar = 0;                          // from 0
    double barBeat = 0.0;
    bool sendsAbsoluteBeat = false;

    int meterBeats() const { return beatsPerBar.value_or (4); }
    double quartersPerBeat() const { return 4.0 / beatUnit.value_or (4); }
    double ppq() const { return (double) bar * meterBeats() * quartersPerBeat() + barBeat * quartersPerBeat(); }

    /** Moved on by frames at its speed and tempo, across bar lines. */
    void roll (double frames)
    {
        frame += frames * speed;
        barBeat += frames * speed * bpm / 60.0 / rate;

        while (barBeat >= meterBeats() - 1.0e-9)
        {
            barBeat -= meterBeats();
            ++bar;
        }

        barBeat = std::max (0.0, barBeat);
    }
};

/** The bundle's library, one instance with stereo audio and the two atom ports, run block by block. */
class StandInHost
{
public:
    StandInHost()
    {
        const auto path = std::string (KEYPRISM_TEST_LV2_BUNDLE) + "/libKeyprism.so";
        handle = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);

        if (handle == nullptr)
        {
            errorText = "cannot load " + path + ": " + dlerror();
            return;
        }

        auto* descriptorOf = reinterpret_cast<LV2_Descriptor_Function> (dlsym (handle, "lv2_descriptor"));
        descriptor = descriptorOf != nullptr ? descriptorOf (0) : nullptr;

        if (descriptor == nullptr)
        {
            errorText = path + " describes no plug-in";
            return;
        }

        options = { { LV2_OPTIONS_INSTANCE, 0, urid (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), urid (LV2_ATOM__Int), &maxBlock },
                    { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };
        optionsFeature.data = options.data();

        const auto dir = std::string (KEYPRISM_TEST_LV2_BUNDLE) + "/";
        instance = descriptor->instantiate (descriptor, rate, dir.c_str(), features);

        if (instance == nullptr)
        {
            errorText = "the plug-in would not instantiate";
            return;
        }

        state = static_cast<const LV2_State_Interface*> (descriptor->extension_data (LV2_STATE__interface));

        // Ports: audio in 0-1, out 2-3, then the atom input and output, latency, free-wheeling
        // and enabled, in the order the wrapper's Turtle lists them.
        for (uint32_t c = 0; c < 4; ++c)
            descriptor->connect_port (instance, c, audio[c].data());

        lv2_atom_forge_init (&forge, &map);
        descriptor->connect_port (instance, 4, input.data());
        descriptor->connect_port (instance, 5, output.data());
        descriptor->connect_port (instance, 6, &latency);
        descriptor->connect_port (instance, 7, &freeWheeling);
        descriptor->connect_port (instance, 8, &enabled);
        descriptor->activate (instance);
    }

    ~StandInHost()
    {
        if (instance != nullptr)
        {
            descriptor->deactivate (instance);
            descriptor->cleanup (instance);
        }

        if (handle != nullptr)
            dlclose (handle);
    }

    /** As a host that stops and starts the instance again does. */
    void reactivate()
    {
        descriptor->deactivate (instance);
        descriptor->activate (instance);
    }

    const std::string& error() const { return errorText; }
    bool ok() const { return instance != nullptr && state != nullptr; }

    /** One block: the position first when given, then the MIDI events (frame in block, bytes). */
    void run (const std::optional<Transport>& position, const std::vector<std::pair<uint32_t, std::array<uint8_t, 3>>>& midi)
    {
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (input.data()), input.size() * sizeof (input[0]));
        LV2_Atom_Forge_Frame sequence;
        lv2_atom_forge_sequence_head (&forge, &sequence, 0);

        if (position.has_value())
        {
            const auto& p = *position;
            LV2_Atom_Forge_Frame object;
            lv2_atom_forge_frame_time (&forge, 0);
            lv2_atom_forge_object (&forge, &object, 0, urid (LV2_TIME__Position));
            lv2_atom_forge_key (&forge, urid (LV2_TIME__frame));
            lv2_atom_forge_long (&forge, (int64_t) std::llround (p.frame));
            lv2_atom_forge_key (&forge, urid (LV2_TIME__speed));
            lv2_atom_forge_float (&forge, p.speed);
            lv2_atom_forge_key (&forge, urid (LV2_TIME__bar));
            lv2_atom_forge_long (&forge, p.bar);
            lv2_atom_forge_key (&forge, urid (LV2_TIME__barBeat));
            lv2_atom_forge_float (&forge, (float) p.barBeat);
            lv2_atom_forge_key (&forge, urid (LV2_TIME__beatsPerMinute));
            lv2_atom_forge_float (&forge, p.bpm);

            if (p.beatsPerBar.has_value())
            {
                lv2_atom_forge_key (&forge, urid (LV2_TIME__beatsPerBar));
                lv2_atom_forge_float (&forge, (float) *p.beatsPerBar);
                lv2_atom_forge_key (&forge, urid (LV2_TIME__beatUnit));
                lv2_atom_forge_int (&forge, *p.beatUnit);
            }

            if (p.sendsAbsoluteBeat)
            {
                lv2_atom_forge_key (&forge, urid (LV2_TIME__beat));
                lv2_atom_forge_double (&forge, p.ppq() / p.quartersPerBeat());
            }

            lv2_atom_forge_pop (&forge, &object);
        }

        for (const auto& [offset, bytes] : midi)
        {
            lv2_atom_forge_frame_time (&forge, offset);
            lv2_atom_forge_atom (&forge, 3, urid (LV2_MIDI__MidiEvent));
            lv2_atom_forge_write (&forge, bytes.data(), 3);
        }

        lv2_atom_forge_pop (&forge, &sequence);

        auto* out = reinterpret_cast<LV2_Atom*> (output.data());
        out->size = (uint32_t) (output.size() * sizeof (output[0]) - sizeof (LV2_Atom));
        out->type = urid (LV2_ATOM__Chunk);

        descriptor->run (instance, blockSize);
    }

    /** The plug-in's saved XML document, through the state extension's save. */
    std::unique_ptr<juce::XmlElement> savedDocument()
    {
        saved.clear();

        if (state->save (instance, &StandInHost::store, this, 0, features) != LV2_STATE_SUCCESS)
            return nullptr;

        juce::MemoryBlock blob;

        if (! blob.fromBase64Encoding (juce::String::fromUTF8 (saved.c_str())))
            return nullptr;

        return juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    }

    /** Restores a document, as a host opening a session does. */
    bool restore (const juce::XmlElement& document)
    {
        juce::MemoryBlock blob;
        juce::AudioProcessor::copyXmlToBinary (document, blob);
        restoring = blob.toBase64Encoding().toStdString();
        restoring.push_back ('\0');
        return state->restore (instance, &StandInHost::retrieve, this, 0, features) == LV2_STATE_SUCCESS;
    }

private:
    static LV2_URID mapUri (LV2_URID_Map_Handle self, const char* uri)
    {
        auto& uris = static_cast<StandInHost*> (self)->uris;

        for (size_t i = 0; i < uris.size(); ++i)
            if (uris[i] == uri)
                return (LV2_URID) i + 1;

        uris.emplace_back (uri);
        return (LV2_URID) uris.size();
    }

    LV2_URID urid (const char* uri) { return mapUri (this, uri); }

    bool isStateKey (uint32_t key) const
    {
        const auto& uri = uris.at (key - 1);
        return uri.size() >= 11 && uri.compare (uri.size() - 11, 11, "StateString") == 0;
    }

    static LV2_State_Status store (LV2_State_Handle self, uint32_t key, const void* value, size_t size, uint32_t, uint32_t)
    {
        auto& host = *static_cast<StandInHost*> (self);

        if (host.isStateKey (key))
            host.saved.assign (static_cast<const char*> (value), size);

        return LV2_STATE_SUCCESS;
    }

    static const void* retrieve (LV2_State_Handle self, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags)
    {
        auto& host = *static_cast<StandInHost*> (self);

        if (! host.isStateKey (key))
            return nullptr;

        *size = host.restoring.size();
        *type = host.urid (LV2_ATOM__String);
        *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
        return host.restoring.data();
    }

    void* handle = nullptr;
    const LV2_Descriptor* descriptor = nullptr;
    LV2_Handle instance = nullptr;
    const LV2_State_Interface* state = nullptr;
    std::string errorText, saved, restoring;

    std::vector<std::string> uris;
    LV2_URID_Map map { this, &StandInHost::mapUri };
    int32_t maxBlock = (int32_t) blockSize;
    std::vector<LV2_Options_Option> options;
    LV2_Feature mapFeature { LV2_URID__map, &map };
    LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    LV2_Feature optionsFeature { LV2_OPTIONS__options, nullptr };
    const LV2_Feature* features[4] { &mapFeature, &boundedFeature, &optionsFeature, nullptr };

    LV2_Atom_Forge forge {};
    std::array<std::vector<float>, 4> audio { std::vector<float> (blockSize), std::vector<float> (blockSize),
                                              std::vector<float> (blockSize), std::vector<float> (blockSize) };
    std::vector<uint64_t> input = std::vector<uint64_t> (8192), output = std::vector<uint64_t> (8192);
    float latency = 0.0f, freeWheeling = 0.0f, enabled = 1.0f;
};

/** A chord held from a point of the song, given as the host's bar (from 0) and beat in it. */
struct Chord
{
    int64_t bar;
    double barBeat;
    std::vector<uint8_t> notes;
};

/** A stretch of the song: the transport the host starts it with, how long it rolls and what is
    played in it. */
struct Stretch
{
    Transport start;
    double bars;
    std::vector<Chord> chords;
    bool reactivatedWithoutPosition = false; // deactivated and activated, then no position sent
};

/** What the learned chord list holds, as "bar symbol" lines. */
std::string describe (const std::vector<std::pair<double, juce::String>>& chords)
{
    std::string text;

    for (const auto& [bar, symbol] : chords)
        text += juce::String (bar, 3).toStdString() + " " + symbol.toStdString() + "\n";

    return text;
}

/** Plays the stretches through the bundle with Learn on, stops and returns the learned list.
    everyBlock: the host sends its position every block (with the absolute beat); otherwise once
    at each stretch's start and at the stop. */
std::vector<std::pair<double, juce::String>> learnedPlaying (const std::vector<Stretch>& song, bool everyBlock)
{
    StandInHost host;
    EXPECT_TRUE (host.ok()) << host.error();

    if (! host.ok())
        return {};

    auto document = host.savedDocument();
    EXPECT_NE (document, nullptr);

    if (document == nullptr)
        return {};

    document->setAttribute (SavedStateNames::learn, 1);
    EXPECT_TRUE (host.restore (*document));

    std::vector<uint8_t> sounding;
    Transport transport;

    for (const auto& stretch : song)
    {
        transport = stretch.start;
        transport.sendsAbsoluteBeat = everyBlock;
        const auto quartersPerBar = transport.meterBeats() * transport.quartersPerBeat();
        const auto framesPerQuarter = rate * 60.0 / (transport.bpm * transport.quartersPerBeat());
        const auto frames = stretch.bars * quartersPerBar * framesPerQuarter;
        const auto startPpq = transport.ppq();
        const auto numBlocks = (int) std::ceil (frames / blockSize);
        const auto sendsPosition = ! stretch.reactivatedWithoutPosition;

        if (stretch.reactivatedWithoutPosition)
            host.reactivate();

        for (int b = 0; b < numBlocks; ++b)
        {
            std::vector<std::pair<uint32_t, std::array<uint8_t, 3>>> midi;

            for (const auto& chord : stretch.chords)
            {
                const auto ppq = ((double) chord.bar * transport.meterBeats() + chord.barBeat) * transport.quartersPerBeat();
                const auto at = (ppq - startPpq) * framesPerQuarter - (double) b * blockSize;

                if (at < 0.0 || at >= blockSize)
                    continue;

                for (auto note : sounding)
                    midi.push_back ({ (uint32_t) at, { 0x80, note, 0 } });

                for (auto note : chord.notes)
                    midi.push_back ({ (uint32_t) at, { 0x90, note, 100 } });

                sounding = chord.notes;
            }

            host.run (sendsPosition && (everyBlock || b == 0) ? std::optional<Transport> (transport) : std::nullopt, midi);
            transport.roll (blockSize);
        }
    }

    // The host stops: one position with speed 0, and a few quiet blocks.
    transport.speed = 0.0f;
    std::vector<std::pair<uint32_t, std::array<uint8_t, 3>>> releases;

    for (auto note : sounding)
        releases.push_back ({ 0, { 0x80, note, 0 } });

    for (int b = 0; b < 20; ++b)
        host.run (everyBlock || b == 0 ? std::optional<Transport> (transport) : std::nullopt, b == 0 ? releases : decltype (releases) {});

    // The plug-in's message thread names the take on its timer; it is read once it holds still.
    std::vector<std::pair<double, juce::String>> learned, before;

    for (int tries = 0; tries < 300; ++tries)
    {
        juce::Thread::sleep (20);
        before = learned;
        learned.clear();

        if (auto saved = host.savedDocument())
            if (auto* list = saved->getChildByName (SavedStateNames::chords))
                for (auto* chord : list->getChildIterator())
                    learned.push_back ({ chord->getDoubleAttribute (SavedStateNames::bar), chord->getStringAttribute (SavedStateNames::symbol) });

        if (! learned.empty() && learned == before && tries > 10)
            break;
    }

    return learned;
}

const std::vector<uint8_t> cMajor { 60, 64, 67 }, fMajor { 53, 57, 60 }, gMajor { 55, 59, 62 }, aMinor { 57, 60, 64 };

struct Case
{
    const char* id;
    const char* name;
    std::vector<Stretch> song;
    std::vector<std::pair<double, juce::String>> expected;
};

void PrintTo (const Case& c, std::ostream* os) { *os << c.name; }

class Lv2Transport : public ::testing::TestWithParam<Case>
{
};

// Learn writes each chord at the processor's bar of the block where it sounds: a bar that stood
// still, or a host position forgotten after its block, leaves these lists empty or all at bar 1.
TEST_P (Lv2Transport, LearnedChordsLandAtTheHostsBarsAsWithAPositionEveryBlock)
{
    const auto& c = GetParam();
    const auto once = learnedPlaying (c.song, false);
    const auto every = learnedPlaying (c.song, true);

    EXPECT_EQ (describe (every), describe (c.expected)) << c.name << ": a host that sends its position every block";
    EXPECT_EQ (describe (once), describe (c.expected)) << c.name << ": a host that sends its position only when it changes";
}

Transport at (int64_t bar, float bpm, std::optional<int> beatsPerBar = std::nullopt, int beatUnit = 4)
{
    Transport t;
    t.bar = bar;
    t.bpm = bpm;
    t.frame = (double) bar * beatsPerBar.value_or (4) * rate * 60.0 / bpm;
    t.beatsPerBar = beatsPerBar;

    if (beatsPerBar.has_value())
        t.beatUnit = beatUnit;

    return t;
}

// jalv's case: one position at bar 0, 120 BPM, no meter and no absolute beat, then the roll to
// bar 4 beat 3. A relocation to bar 9 at 90 BPM in 3/4, or to bar 5 in 6/8 at 240 eighths a
// minute (a bar of 1.5 s), replaces what was carried. An activated instance has forgotten it.
INSTANTIATE_TEST_SUITE_P (
    Lv2,
    Lv2Transport,
    ::testing::Values (
        Case { "RollFromOnePosition",
               "one position, then rolling to bar 4 beat 3",
               { { at (0, 120.0f), 4.75, { { 0, 0.0, cMajor }, { 1, 0.0, fMajor }, { 2, 0.0, gMajor }, { 3, 2.0, aMinor } } } },
               { { 1.0, "C" }, { 2.0, "F" }, { 3.0, "G" }, { 4.5, "Am" } } },
        Case { "RelocateAndChangeTempo",
               "a relocation with a new tempo and meter",
               { { at (0, 120.0f), 2.0, { { 0, 0.0, cMajor }, { 1, 0.0, fMajor } } },
                 { at (8, 90.0f, 3), 2.5, { { 8, 0.0, gMajor }, { 9, 0.0, aMinor } } } },
               { { 1.0, "C" }, { 2.0, "F" }, { 9.0, "G" }, { 10.0, "Am" } } },
        Case { "RelocateIntoEighths",
               "a relocation into 6/8, its tempo counted in eighths",
               { { at (0, 120.0f), 1.0, { { 0, 0.0, cMajor } } },
                 { at (4, 240.0f, 6, 8), 2.5, { { 4, 0.0, gMajor }, { 5, 3.0, aMinor } } } },
               { { 1.0, "C" }, { 5.0, "G" }, { 6.5, "Am" } } },
        Case { "ReactivatedWithoutPosition",
               "an instance activated again, with no position sent after",
               { { at (0, 120.0f), 1.0, { { 0, 0.0, cMajor } } }, { at (1, 120.0f), 2.0, { { 1, 0.0, fMajor } }, true } },
               { { 1.0, "C" } } }),
    [] (const auto& info)
    { return std::string (info.param.id); });
} // namespace

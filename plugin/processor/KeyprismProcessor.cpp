#include "KeyprismProcessor.h"

#include "editor/KeyprismEditor.h"

#include <algorithm>
#include <cmath>

const std::array<float, 12> KeyprismProcessor::pitchClassHues { 0.0f, 0.08f, 0.16f, 0.25f, 0.33f, 0.41f,
                                                                0.5f, 0.58f, 0.66f, 0.75f, 0.83f, 0.91f };

KeyprismProcessor::KeyprismProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    // Reserved up front so that releasing a note on the audio thread never allocates.
    fadingNotes.reserve (maxFadingNotes);
    learner = std::make_unique<ChordLearner> (*this);
}

KeyprismProcessor::~KeyprismProcessor() = default;

const juce::String KeyprismProcessor::getName() const { return "Keyprism"; }

void KeyprismProcessor::prepareToPlay (double, int) {}

void KeyprismProcessor::releaseResources() {}

void KeyprismProcessor::updateBarPosition (const std::optional<juce::AudioPlayHead::PositionInfo>& position)
{
    if (! position.has_value())
        return;

    if (const auto bar = barPosition (*position))
        currentBar.store (*bar, std::memory_order_relaxed);
}

bool KeyprismProcessor::isMessageActedOn (const juce::uint8* data, int numBytes) noexcept
{
    const auto kind = MidiEvent::decode (data, numBytes).kind;
    return kind == MidiEvent::noteOn || kind == MidiEvent::noteOff || kind == MidiEvent::allOff;
}

void KeyprismProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    // Asked once a block: a host's play head may take a lock of its own to answer.
    std::optional<juce::AudioPlayHead::PositionInfo> position;

    if (auto* host = getPlayHead())
        if (auto p = host->getPosition())
            position = *p;

    updateBarPosition (position);

    if (const auto rate = getSampleRate(); rate > 0.0)
        audioTime.store (audioTime.load (std::memory_order_relaxed) + buffer.getNumSamples() / rate, std::memory_order_relaxed);

    // Each event is decoded once, for Learn and for the note table. Most blocks hold nothing for
    // the note table, and those never wait for the editor's frame tick: the lock is taken at the
    // block's first note.
    learner->beginBlock (buffer.getNumSamples(), position);
    std::optional<juce::ScopedLock> lock;

    for (const auto metadata : midiMessages)
    {
        const auto event = MidiEvent::decode (metadata.data, metadata.numBytes);

        if (event.kind == MidiEvent::other)
            continue;

        learner->capture (event, metadata.samplePosition);

        if (event.kind == MidiEvent::sustain || event.kind == MidiEvent::sostenuto)
            continue;

        if (! lock.has_value())
            lock.emplace (noteLock);

        const int note = event.note;

        if (event.kind == MidiEvent::noteOn)
        {
            slots[(size_t) note] = { note, (float) event.velocity * (1.0f / 127.0f), 1.0f, true,
                                     pitchClassHues[(size_t) (note % 12)] };
            activeNotes[(size_t) note] = &slots[(size_t) note];
        }
        else if (event.kind == MidiEvent::noteOff)
        {
            if (activeNotes[(size_t) note] != nullptr)
                releaseNote (note);
        }
        else
        {
            for (int n = 0; n < 128; ++n)
                if (activeNotes[(size_t) n] != nullptr)
                    releaseNote (n);
        }
    }

    lock.reset();
    learner->endBlock();
}

void KeyprismProcessor::releaseNote (int note)
{
    auto& slot = slots[(size_t) note];
    slot.isActive = false;

    // A full list drops its oldest quarter at once, so it is shifted once every few hundred
    // releases rather than on every one.
    if (fadingNotes.size() >= maxFadingNotes)
        fadingNotes.erase (fadingNotes.begin(), fadingNotes.begin() + (std::ptrdiff_t) fadingNotesDroppedWhenFull);

    fadingNotes.push_back (slot);
    fadingNotes.back().releaseTime = audioTime.load (std::memory_order_relaxed);
    activeNotes[(size_t) note] = nullptr;
}

double KeyprismProcessor::getTailLengthSeconds() const { return 0.0; }
bool KeyprismProcessor::acceptsMidi() const { return true; }
bool KeyprismProcessor::producesMidi() const { return true; }
bool KeyprismProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* KeyprismProcessor::createEditor() { return new KeyprismEditor (*this); }
bool KeyprismProcessor::hasEditor() const { return true; }

int KeyprismProcessor::getNumPrograms() { return 1; }
int KeyprismProcessor::getCurrentProgram() { return 0; }
void KeyprismProcessor::setCurrentProgram (int) {}

// VST3 validators reject a program without a name, so the single program is called "Default".
const juce::String KeyprismProcessor::getProgramName (int) { return "Default"; }

void KeyprismProcessor::changeProgramName (int, const juce::String&) {}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new KeyprismProcessor();
}

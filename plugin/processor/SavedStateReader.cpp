#include "KeyprismProcessor.h"
#include "SavedStateNames.h"

#include <expat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

static_assert (sizeof (XML_Char) == 1, "the state reader expects expat's UTF-8 interface");

namespace
{
constexpr std::uint32_t noCodePoint = 0xffffffff;

bool isXmlSpace (char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool isDigit (char c) noexcept { return c >= '0' && c <= '9'; }

/** The value of a character reference's digits, or noCodePoint when it is not one. */
std::uint32_t referencedCodePoint (std::string_view digits, bool hex) noexcept
{
    if (digits.empty())
        return noCodePoint;

    std::uint32_t value = 0;

    for (const auto c : digits)
    {
        const auto digit = juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) c);

        if (digit < 0 || (! hex && digit > 9))
            return noCodePoint;

        // Anything above Unicode's range is as bad as any larger number.
        value = std::min<std::uint32_t> (value * (hex ? 16u : 10u) + (std::uint32_t) digit, 0x110000);
    }

    return value;
}

/** Characters our own writer sends as references although XML 1.0 forbids them: controls
    typed or pasted into a symbol, U+FFFE and U+FFFF, and UTF-16 surrogates left alone. */
bool isReferenceOnlyJuceWrites (std::uint32_t c) noexcept
{
    return (c >= 1 && c <= 8) || c == 0xb || c == 0xc || (c >= 0xe && c <= 0x1f) || (c >= 0xd800 && c <= 0xdfff) || c == 0xfffe || c == 0xffff;
}

/** A copy of the text for expat in which such references point at a tab instead. Digits only
    change into digits, so every byte keeps its place and markup stays the same; the attribute
    values themselves are decoded from the original text. */
std::string withReferencesExpatAccepts (std::string_view text)
{
    std::string copy (text);

    for (auto start = copy.find ("&#"); start != std::string::npos; start = copy.find ("&#", start + 2))
    {
        const auto hex = start + 2 < copy.size() && copy[start + 2] == 'x';
        const auto digitsStart = start + (hex ? 3 : 2);
        auto end = digitsStart;

        while (end < copy.size() && juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) copy[end]) >= 0)
            ++end;

        if (end >= copy.size() || copy[end] != ';')
            continue;

        const std::string_view digits (copy.data() + digitsStart, end - digitsStart);

        if (isReferenceOnlyJuceWrites (referencedCodePoint (digits, hex)))
        {
            std::fill (copy.begin() + (std::ptrdiff_t) digitsStart, copy.begin() + (std::ptrdiff_t) end, '0');
            copy[end - 1] = '9';
        }
    }

    return copy;
}

/** UTF-8 as JUCE writes a character, surrogates included. */
void appendUtf8 (std::string& out, std::uint32_t c)
{
    if (c < 0x80)
    {
        out += (char) c;
    }
    else if (c < 0x800)
    {
        out += (char) (0xc0 | (c >> 6));
        out += (char) (0x80 | (c & 0x3f));
    }
    else if (c < 0x10000)
    {
        out += (char) (0xe0 | (c >> 12));
        out += (char) (0x80 | ((c >> 6) & 0x3f));
        out += (char) (0x80 | (c & 0x3f));
    }
    else
    {
        out += (char) (0xf0 | (c >> 18));
        out += (char) (0x80 | ((c >> 12) & 0x3f));
        out += (char) (0x80 | ((c >> 6) & 0x3f));
        out += (char) (0x80 | (c & 0x3f));
    }
}

/** An attribute value as JUCE's parser gives it: the text as it stands (tabs and line breaks
    included, which XML would turn into spaces) with its references decoded. Expat has already
    checked the value, so false here means something no well-formed value holds. */
bool decodeAttributeValue (std::string_view raw, std::string& out)
{
    out.clear();

    for (size_t i = 0; i < raw.size(); ++i)
    {
        if (raw[i] != '&')
        {
            out += raw[i];
            continue;
        }

        const auto end = raw.find (';', i);

        if (end == std::string_view::npos)
            return false;

        const auto name = raw.substr (i + 1, end - i - 1);
        i = end;

        if (name == "amp")
            out += '&';
        else if (name == "lt")
            out += '<';
        else if (name == "gt")
            out += '>';
        else if (name == "quot")
            out += '"';
        else if (name == "apos")
            out += '\'';
        else if (name.size() > 1 && name[0] == '#')
        {
            const auto hex = name[1] == 'x';
            const auto c = referencedCodePoint (name.substr (hex ? 2 : 1), hex);

            if (c == 0 || c > 0x10ffff)
                return false;

            appendUtf8 (out, c);
        }
        else
            return false;
    }

    return true;
}

struct RawAttribute
{
    std::string_view name, value;
};

/** Splits a start tag that expat has found well-formed into its attributes, in order. */
bool splitStartTag (std::string_view tag, std::vector<RawAttribute>& attributes)
{
    attributes.clear();

    if (tag.size() < 2 || tag.front() != '<' || tag.back() != '>')
        return false;

    size_t i = 1;
    const auto skipSpace = [&]
    {
        while (i < tag.size() && isXmlSpace (tag[i]))
            ++i;
    };

    while (i < tag.size() && ! isXmlSpace (tag[i]) && tag[i] != '/' && tag[i] != '>')
        ++i;

    for (;;)
    {
        skipSpace();

        if (i >= tag.size())
            return false;

        if (tag[i] == '/' || tag[i] == '>')
            return true;

        const auto nameStart = i;

        while (i < tag.size() && ! isXmlSpace (tag[i]) && tag[i] != '=')
            ++i;

        const auto name = tag.substr (nameStart, i - nameStart);
        skipSpace();

        if (i >= tag.size() || tag[i] != '=')
            return false;

        ++i;
        skipSpace();

        if (i >= tag.size() || (tag[i] != '"' && tag[i] != '\''))
            return false;

        const auto quote = tag[i++];
        const auto valueEnd = tag.find (quote, i);

        if (valueEnd == std::string_view::npos)
            return false;

        attributes.push_back ({ name, tag.substr (i, valueEnd - i) });
        i = valueEnd + 1;
    }
}

/** Walks the document with expat and keeps what setStateInformation reads from it. */
class StateDocumentReader
{
public:
    explicit StateDocumentReader (std::string_view documentText)
        : text (documentText)
    {
    }

    std::optional<KeyprismProcessor::LoadedState> read()
    {
        const auto forExpat = withReferencesExpatAccepts (text);

        // The encoding is given here, so a declaration naming another one changes nothing:
        // the blob's text is UTF-8, as JUCE reads it.
        parser = XML_ParserCreate ("UTF-8");

        if (parser == nullptr)
            return {};

        XML_SetUserData (parser, this);
        XML_SetElementHandler (parser, startElement, endElement);
        XML_SetStartDoctypeDeclHandler (parser, refuseDoctype);
        XML_SetEntityDeclHandler (parser, refuseEntityDeclaration);
        XML_SetExternalEntityRefHandler (parser, refuseExternalEntity);
        XML_SetParamEntityParsing (parser, XML_PARAM_ENTITY_PARSING_NEVER);

        const auto status = XML_Parse (parser, forExpat.data(), (int) forExpat.size(), XML_TRUE);
        XML_ParserFree (parser);
        parser = nullptr;

        if (status != XML_STATUS_OK || refused)
            return {};

        return std::move (state);
    }

private:
    static void XMLCALL startElement (void* userData, const XML_Char* name, const XML_Char** attributes)
    {
        static_cast<StateDocumentReader*> (userData)->onStart (name, attributes);
    }

    static void XMLCALL endElement (void* userData, const XML_Char*)
    {
        static_cast<StateDocumentReader*> (userData)->onEnd();
    }

    static void XMLCALL refuseDoctype (void* userData, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        static_cast<StateDocumentReader*> (userData)->refuse();
    }

    static void XMLCALL refuseEntityDeclaration (void* userData, const XML_Char*, int, const XML_Char*, int,
                                                 const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*)
    {
        static_cast<StateDocumentReader*> (userData)->refuse();
    }

    static int XMLCALL refuseExternalEntity (XML_Parser, const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*)
    {
        return XML_STATUS_ERROR;
    }

    void refuse()
    {
        refused = true;
        XML_StopParser (parser, XML_FALSE);
    }

    void onStart (const XML_Char* name, const XML_Char** expatAttributes)
    {
        if (refused)
            return;

        if (++depth > KeyprismProcessor::maxStateDepth)
            return refuse();

        const auto isRoot = depth == 1;
        const auto isChordsElement = depth == 2 && ! chordsSeen && juce::String::fromUTF8 (name).equalsIgnoreCase (SavedStateNames::chords);
        const auto isChord = depth == 3 && insideChords;

        if (isChordsElement)
            chordsSeen = insideChords = true;

        if (! isRoot && ! isChord)
            return;

        if (! readAttributes (expatAttributes))
            return refuse();

        if (isRoot)
        {
            const auto* mode = find (SavedStateNames::colourMode);
            state.colourMode = mode != nullptr ? KeyprismProcessor::readColourModeText (*mode) : 0;

            // Written only when on, as "1"; an older build's state has neither.
            const auto* names = find (SavedStateNames::showChordNames);
            const auto* learn = find (SavedStateNames::learn);
            state.showChordNames = names != nullptr && *names == "1";
            state.learn = learn != nullptr && *learn == "1";
            const auto* drums = find (SavedStateNames::countChannel10);
            state.countChannel10 = drums != nullptr && *drums == "1";

            // Anything but the spans the menu offers reads as the default.
            const auto* bars = find (SavedStateNames::chordViewBars);
            const auto span = bars != nullptr && bars->size() == 1 ? (*bars)[0] - '0' : SavedStateNames::defaultChordViewBars;
            state.chordViewBars = KeyprismProcessor::isChordViewSpan (span) ? span : SavedStateNames::defaultChordViewBars;
            return;
        }

        const auto* bar = find (SavedStateNames::bar);
        const auto* symbol = find (SavedStateNames::symbol);
        const auto barValue = bar != nullptr ? KeyprismProcessor::readBarText (*bar) : 1.0;

        // Entries whose bar is not a finite number are dropped: they have no place in a sorted list.
        // The symbol's bytes go in as they are, a surrogate written by a reference included, as
        // JUCE's parser took them (fromUTF8 would assert on the surrogate).
        // Past the list's bounds the rest is dropped and long symbols are cut, as an Add would.
        if (symbol != nullptr && ! symbol->empty() && ChordList::isStorableBar (barValue) && state.chords.size() < (size_t) ChordList::maxChords)
            state.chords.push_back ({ barValue, ChordList::storableSymbol (juce::String (juce::CharPointer_UTF8 (symbol->data()), juce::CharPointer_UTF8 (symbol->data() + symbol->size()))) });
    }

    void onEnd()
    {
        if (depth == 2)
            insideChords = false;

        --depth;
    }

    /** Decodes the current start tag's attributes from the original bytes, checked against
        the names expat reported for it. */
    bool readAttributes (const XML_Char** expatAttributes)
    {
#if XML_MAJOR_VERSION > 2 || (XML_MAJOR_VERSION == 2 && XML_MINOR_VERSION >= 9)
        // From expat 2.9 the narrow ones are deprecated (on Windows their index is 32 bits).
        const auto index = XML_GetCurrentByteIndex64 (parser);
        const auto count = XML_GetCurrentByteCount64 (parser);
#else
        const auto index = XML_GetCurrentByteIndex (parser);
        const auto count = XML_GetCurrentByteCount (parser);
#endif

        if (index < 0 || count <= 0 || (size_t) index + (size_t) count > text.size())
            return false;

        if (! splitStartTag (text.substr ((size_t) index, (size_t) count), rawAttributes))
            return false;

        values.resize (rawAttributes.size());

        for (size_t i = 0; i < rawAttributes.size(); ++i)
        {
            if (expatAttributes[2 * i] == nullptr || rawAttributes[i].name != expatAttributes[2 * i])
                return false;

            if (! decodeAttributeValue (rawAttributes[i].value, values[i]))
                return false;
        }

        return expatAttributes[2 * rawAttributes.size()] == nullptr;
    }

    const std::string* find (std::string_view attributeName) const
    {
        for (size_t i = 0; i < rawAttributes.size(); ++i)
            if (rawAttributes[i].name == attributeName)
                return &values[i];

        return nullptr;
    }

    std::string_view text;
    XML_Parser parser = nullptr;
    int depth = 0;
    bool refused = false, chordsSeen = false, insideChords = false;
    std::vector<RawAttribute> rawAttributes;
    std::vector<std::string> values;
    KeyprismProcessor::LoadedState state;
};

/** One character of UTF-8 text; a byte that starts no complete character stands for itself. */
juce::juce_wchar nextCharacter (std::string_view text, size_t& i) noexcept
{
    const auto lead = (unsigned char) text[i++];
    const int extra = lead >= 0xf0 ? 3 : lead >= 0xe0 ? 2
                                     : lead >= 0xc0   ? 1
                                                      : 0;

    if (extra == 0 || i + (size_t) extra > text.size())
        return (juce::juce_wchar) lead;

    auto c = (std::uint32_t) (lead & (0x3f >> extra));

    for (int k = 0; k < extra; ++k)
    {
        const auto next = (unsigned char) text[i + (size_t) k];

        if ((next & 0xc0) != 0x80)
            return (juce::juce_wchar) lead;

        c = (c << 6) | (next & 0x3f);
    }

    i += (size_t) extra;
    return (juce::juce_wchar) c;
}

bool startsWithIgnoringCase (std::string_view text, size_t at, const char* word) noexcept
{
    for (size_t k = 0; word[k] != 0; ++k)
        if (at + k >= text.size() || (text[at + k] | 0x20) != word[k])
            return false;

    return true;
}
} // namespace

std::optional<KeyprismProcessor::LoadedState> KeyprismProcessor::readStateBlob (const void* data, int sizeInBytes)
{
    // The framing getXmlFromBinary accepts: the magic number, a length field read as a signed
    // number above 0, then the shorter of that length and the bytes there are, up to a 0.
    if (data == nullptr || sizeInBytes <= 8)
        return {};

    const auto* bytes = static_cast<const char*> (data);

    if (juce::ByteOrder::littleEndianInt (bytes) != 0x21324356)
        return {};

    const auto length = (int) juce::ByteOrder::littleEndianInt (bytes + 4);

    if (length <= 0)
        return {};

    const auto available = (size_t) std::min (length, sizeInBytes - 8);
    const auto* end = static_cast<const char*> (std::memchr (bytes + 8, 0, available));
    const std::string_view text (bytes + 8, end != nullptr ? (size_t) (end - (bytes + 8)) : available);

    if (text.empty() || text.size() > (size_t) maxStateTextBytes)
        return {};

    return StateDocumentReader (text).read();
}

int KeyprismProcessor::readColourModeText (std::string_view text) noexcept
{
    // JUCE reads it with atoi: blanks, one sign, then decimal digits up to the first other
    // character. Here a number too large for an int is simply large, so it clamps to 3.
    size_t i = 0;

    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;

    const auto negative = i < text.size() && text[i] == '-';

    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        ++i;

    int value = 0;

    for (; i < text.size() && isDigit (text[i]); ++i)
        value = std::min (value * 10 + (text[i] - '0'), SavedStateNames::numColourModes);

    return negative ? 0 : std::min (value, SavedStateNames::numColourModes - 1);
}

double KeyprismProcessor::readBarText (std::string_view text) noexcept
{
    // What JUCE's getDoubleValue accepts: leading white space as JUCE sees it, one sign, "nan"
    // or "inf" in any case, else decimal digits with one point and an optional exponent, any
    // trailing text ignored, and 0 when there are no digits. The value is the correctly rounded
    // one, where JUCE keeps 18 digits and gives up on exponents beyond about 308.
    size_t i = 0;

    for (auto next = i; next < text.size() && juce::CharacterFunctions::isWhitespace (nextCharacter (text, next));)
        i = next;

    const auto negative = i < text.size() && text[i] == '-';
    const auto sign = negative ? -1.0 : 1.0;

    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        ++i;

    if (startsWithIgnoringCase (text, i, "nan"))
        return std::numeric_limits<double>::quiet_NaN();

    if (startsWithIgnoringCase (text, i, "inf"))
        return sign * std::numeric_limits<double>::infinity();

    // The mantissa, and where its first non-zero digit stands against the point.
    const auto numberStart = i;
    long long leadingPower = 0;
    bool anyDigit = false, nonZero = false, pointSeen = false, digitAfterPoint = false;

    for (; i < text.size(); ++i)
    {
        if (text[i] == '.' && ! pointSeen)
        {
            pointSeen = true;
            continue;
        }

        if (! isDigit (text[i]))
            break;

        anyDigit = true;
        digitAfterPoint = digitAfterPoint || pointSeen;

        if (! nonZero && text[i] != '0')
            nonZero = true;
        else if (! nonZero && pointSeen)
            --leadingPower;

        if (nonZero && ! pointSeen)
            ++leadingPower;
    }

    if (! anyDigit)
        return 0.0;

    long long exponent = 0;

    if (i < text.size() && (text[i] == 'e' || text[i] == 'E'))
    {
        auto k = i + 1;
        const auto negativeExponent = k < text.size() && text[k] == '-';

        if (k < text.size() && (text[k] == '-' || text[k] == '+'))
            ++k;

        if (k < text.size() && isDigit (text[k]))
        {
            for (; k < text.size() && isDigit (text[k]); ++k)
                exponent = std::min (exponent * 10 + (text[k] - '0'), 1000000000LL);

            exponent = negativeExponent ? -exponent : exponent;
            i = k;
        }
    }

    // JUCE gives +0 for a negative zero unless a digit follows the point ("-0" but "-0.0").
    if (! nonZero)
        return digitAfterPoint ? sign * 0.0 : 0.0;

    double value = 0.0;
    const auto* first = text.data() + numberStart - (negative ? 1 : 0);
    const auto result = std::from_chars (first, text.data() + i, value, std::chars_format::general);

    if (result.ec == std::errc::result_out_of_range)
    {
        // The value is either beyond the largest double or below the smallest, and which one
        // follows from the power of ten of its first digit.
        return leadingPower + exponent > 0 ? sign * std::numeric_limits<double>::infinity() : sign * 0.0;
    }

    return result.ec == std::errc() ? value : 0.0;
}

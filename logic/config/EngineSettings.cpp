#include "logic/config/EngineSettings.h"
#include "logic/output/OscFormat.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <type_traits>

namespace EngineSettings
{
namespace
{
constexpr bool sameText (const char* a, const char* b)
{
    while (*a != 0 && *a == *b)
    {
        ++a;
        ++b;
    }

    return *a == *b;
}

constexpr bool namesItsOrder (CombinedOrder order, const char* code)
{
    return sameText (combinedOrderNames[(size_t) order - 1], code);
}

// The value of a field of the configuration table, of the type its kind gives it.
template <typename Value>
Value valueOf (const ConfigValues& values, const FieldSpec* field)
{
    jassert (field != nullptr);
    Value found {};

    values.forEachField ([&] (const FieldSpec& f, const auto& value)
    {
        if constexpr (std::is_same_v<std::decay_t<decltype (value)>, Value>)
            if (&f == field)
                found = value;
    });

    return found;
}

// The enumerators are spelled as the codes they stand for.
static_assert (namesItsOrder (CombinedOrder::rpy, "rpy") && namesItsOrder (CombinedOrder::ypr, "ypr")
               && namesItsOrder (CombinedOrder::pry, "pry") && namesItsOrder (CombinedOrder::yrp, "yrp")
               && namesItsOrder (CombinedOrder::ryp, "ryp") && namesItsOrder (CombinedOrder::pyr, "pyr"));

std::optional<TrackerForm> readCustomTrackerForm (const ConfigValues& v, juce::String& problem)
{
    return TrackersFile::readCustom (v.customTrackerAddress, v.customTrackerArguments,
                                     v.customTrackerUnit == TrackerAngleUnit::radians,
                                     v.customTrackerWorldAxes, v.customTrackerBodyAxes, problem);
}
} // namespace

bool repairTexts (ConfigValues& values)
{
    bool changed = false;

    values.forEachField ([&changed] (const FieldSpec& field, auto& value)
    {
        if constexpr (std::is_same_v<std::decay_t<decltype (value)>, juce::String>)
        {
            // Only a truly empty field counts: a text of spaces is the user's.
            if (value.isEmpty() && field.whenEmpty != nullptr)
            {
                value = field.whenEmpty;
                changed = true;
            }

            // Only the leading slash is mended; the library judges the rest when sending.
            if (field.kind == FieldKind::oscAddress && ! value.startsWithChar ('/'))
            {
                value = "/" + value;
                changed = true;
            }

            // No message may carry a bound that is not a finite float.
            if (isRangeField (field) && checkRangeBound (value) != BoundProblem::none)
            {
                value = {};
                changed = true;
            }
        }
    });

    return changed;
}

bool parseQuatsKey (const juce::String& key, juce::Array<int>& order, juce::Array<int>& signs)
{
    const auto fields = InputKey::readFields (key);

    if (fields.size() != 4)
        return false;

    // Parsed aside and committed whole, so a bad key never leaves half a layout.
    juce::Array<int> newOrder, newSigns;

    for (const auto& field : fields)
    {
        if (field.component < 0)
            return false;

        newOrder.add (field.component);
        newSigns.add (field.negative ? -1 : 1);
    }

    order = newOrder;
    signs = newSigns;
    return true;
}

double readLeadingDouble (const juce::String& text)
{
    // White space as JUCE's String judges it (any a text of the field may begin with),
    // then the decimal number's characters, gathered as bytes for std::from_chars,
    // which rounds correctly and knows no locale.
    auto p = text.getCharPointer().findEndOfWhitespace();
    const bool negative = *p == '-';

    if (*p == '-' || *p == '+')
        ++p;

    const auto letters = [&p] (const char* word)
    {
        auto q = p;

        for (; *word != 0; ++word, ++q)
            if (juce::CharacterFunctions::toLowerCase (*q) != (juce::juce_wchar) *word)
                return false;

        return true;
    };

    constexpr auto infinity = std::numeric_limits<double>::infinity();

    if (letters ("nan"))
        return std::numeric_limits<double>::quiet_NaN();

    if (letters ("inf"))
        return negative ? -infinity : infinity;

    const auto isDigit = [] (juce::juce_wchar c)   { return c >= '0' && c <= '9'; };
    std::string number;
    int integerDigits = 0, zerosAfterPoint = 0;
    bool pointFound = false, digitsFound = false, significantFound = false;

    for (;; ++p)
    {
        if (isDigit (*p))
        {
            digitsFound = true;
            significantFound = significantFound || *p != '0';

            if (! pointFound && significantFound)
                ++integerDigits;
            else if (pointFound && ! significantFound)
                ++zerosAfterPoint;
        }
        else if (pointFound || *p != '.')
        {
            break;
        }
        else
        {
            pointFound = true;
        }

        number += (char) *p;
    }

    // No digits, no number: the exponent is never read.
    if (! digitsFound)
        return 0.0;

    // Beyond what any double holds either way, and small enough to add to.
    constexpr long exponentLimit = 100000;
    long exponent = 0;

    if ((*p == 'e' || *p == 'E') && (isDigit (p[1]) || ((p[1] == '-' || p[1] == '+') && isDigit (p[2]))))
    {
        number += 'e';
        const bool negativeExponent = *++p == '-';

        if (*p == '-' || *p == '+')
            number += (char) *p++;

        for (; isDigit (*p); ++p)
        {
            number += (char) *p;
            exponent = std::min (exponentLimit, exponent * 10 + (long) (*p - '0'));
        }

        if (negativeExponent)
            exponent = -exponent;
    }

    double value = 0.0;
    const auto* first = number.data();
    const auto result = std::from_chars (first, first + number.size(), value);

    // Out of range: beyond the largest double (infinity), or below the smallest (zero),
    // as the place of the first significant digit says.
    if (result.ec == std::errc::result_out_of_range)
        value = (integerDigits > 0 ? integerDigits : -zerosAfterPoint) + exponent > 0 ? infinity : 0.0;

    return negative ? -value : value;
}

float readLeadingNumber (const juce::String& text)
{
    return (float) readLeadingDouble (text);
}

const MessageFields& messageFields (size_t k)
{
    static const auto fields = []
    {
        std::array<MessageFields, MessageKinds::count> found;

        for (size_t i = 0; i < found.size(); ++i)
        {
            const auto& kind = MessageKinds::kinds[i];
            const auto key = [&kind] (const char* suffix) { return ConfigFields::find (juce::String (kind.keyPrefix) + suffix); };
            auto& f = found[i];
            f.switchField = key ("OscActive");
            f.address = key ("OscAddress");

            if (kind.angleOf != nullptr)
            {
                f.minimum = key ("OscMin");
                f.maximum = key ("OscMax");
            }
        }

        return found;
    }();

    return fields[k];
}

bool isRangeField (const FieldSpec& field)
{
    for (size_t k = 0; k < MessageKinds::count; ++k)
        if (const auto& f = messageFields (k); f.minimum == &field || f.maximum == &field)
            return true;

    return false;
}

BoundProblem checkRangeBound (const juce::String& text)
{
    const auto value = readLeadingNumber (text);

    if (std::isnan (value))
        return BoundProblem::notANumber;

    if (! std::isinf (value))
        return BoundProblem::none;

    // Spelled as an infinity ("inf", "-Infinity"), or digits too large for a float.
    auto p = text.getCharPointer().findEndOfWhitespace();

    if (*p == '-' || *p == '+')
        ++p;

    return *p == 'i' || *p == 'I' ? BoundProblem::infinite : BoundProblem::beyondFloat;
}

juce::String describe (BoundProblem problem)
{
    switch (problem)
    {
        case BoundProblem::notANumber:   return "not a number";
        case BoundProblem::infinite:     return "infinite";
        case BoundProblem::beyondFloat:  return "beyond a float";
        case BoundProblem::none:         break;
    }

    return {};
}

float readRangeBound (const juce::String& text)
{
    return checkRangeBound (text) == BoundProblem::none ? readLeadingNumber (text) : 0.0f;
}

juce::String rangeFieldWords (const FieldSpec& field)
{
    const juce::String key (field.key);

    if (! isRangeField (field))
        return key;

    return key.upToFirstOccurrenceOf ("Osc", false, false) + (key.endsWith ("Min") ? " min" : " max");
}

bool KeyAlertGate::shouldAlert (const juce::String& keyText, bool valid)
{
    const bool changed = lastText.has_value() && *lastText != keyText;
    lastText = keyText;
    return changed && ! valid;
}

int readInteger (const juce::String& text)
{
    // strtol reads exactly what atoi reads (C locale white space, sign, digits)
    // but reports overflow, which atoi leaves undefined.
    const auto value = std::strtol (text.toRawUTF8(), nullptr, 10);

    if (value > INT_MAX)  return INT_MAX;
    if (value < INT_MIN)  return INT_MIN;
    return (int) value;
}

const juce::StringArray& orderItemTexts()
{
    static const juce::StringArray texts = []
    {
        juce::StringArray t;

        for (auto& order : OscFormat::combinedOrders)
            t.add (order.itemText);

        return t;
    }();

    return texts;
}

juce::String orderCodeForIndex (int itemIndex)
{
    if (itemIndex < 0 || itemIndex >= (int) OscFormat::combinedOrders.size())
        return {};

    return OscFormat::combinedOrders[(size_t) itemIndex].code;
}

juce::String orderCodeForId (int itemId)
{
    // Any int may come from the settings file: INT_MIN has no index below it.
    if (itemId < 1)
        return {};

    return orderCodeForIndex (itemId - 1);
}

juce::String orderCode (CombinedOrder order)
{
    return orderCodeForId ((int) order);
}

int orderIdForCode (const juce::String& code)
{
    return OscFormat::findCombinedOrder (code) + 1;
}

InputSource readInputSource (const juce::String& text)
{
    if (text == "serial")  return InputSource::serial;
    if (text == "osc")     return InputSource::osc;
    if (text == "midi")    return InputSource::midi;
    return InputSource::none;
}

juce::String inputSourceText (InputSource source)
{
    switch (source)
    {
        case InputSource::serial:  return "serial";
        case InputSource::osc:     return "osc";
        case InputSource::midi:    return "midi";
        case InputSource::none:    break;
    }

    return "none";
}

std::optional<OneEuroFilter::Strength> namedStrength (SmoothingStrength choice)
{
    switch (choice)
    {
        case SmoothingStrength::light:   return OneEuroFilter::Strength::light;
        case SmoothingStrength::medium:  return OneEuroFilter::Strength::medium;
        case SmoothingStrength::strong:  return OneEuroFilter::Strength::strong;
        case SmoothingStrength::off:
        case SmoothingStrength::custom:  break;
    }

    return std::nullopt;
}

double readNumber (const juce::String& text, const FieldSpec& field)
{
    // Doubles, not readLeadingNumber's floats: an expert's 0.4 stays 0.4.
    const auto value = readLeadingDouble (text);
    return std::isfinite (value) && text.trim().isNotEmpty() ? juce::jlimit (field.range.lowest, field.range.highest, value)
                                                             : field.range.fallback;
}

std::optional<Quaternion> readMounting (const juce::String& text)
{
    juce::StringArray parts;
    parts.addTokens (text, ",", "");

    if (parts.size() != 4)
        return std::nullopt;

    double numbers[4] {};

    for (int i = 0; i < 4; ++i)
    {
        const auto part = parts[i].trim();

        if (part.isEmpty() || ! part.containsOnly ("0123456789+-.eE"))
            return std::nullopt;

        numbers[i] = part.getDoubleValue();

        if (! std::isfinite (numbers[i]))
            return std::nullopt;
    }

    Quaternion q { numbers[0], numbers[1], numbers[2], numbers[3] };
    const auto norm = std::sqrt (q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);

    // Rounded to 9 digits a unit rotation stays within 1e-8 of unit length; anything
    // further off was not written by the program.
    if (std::abs (norm - 1.0) > 1.0e-3)
        return std::nullopt;

    return Quaternion { q.w / norm, q.x / norm, q.y / norm, q.z / norm };
}

juce::String mountingText (const Quaternion& r)
{
    const auto number = [] (double value)
    {
        // A unit rotation's parts lie within +-1: nine decimals, trailing zeros dropped.
        const auto rounded = std::round (value * 1.0e9) / 1.0e9;
        return juce::String (rounded == 0.0 ? 0.0 : rounded, 9, false).trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
    };

    return number (r.w) + ", " + number (r.x) + ", " + number (r.y) + ", " + number (r.z);
}

double readRateLimit (const juce::String& text)
{
    const auto rate = (double) readLeadingNumber (text);
    return std::isfinite (rate) && rate > 0.0 ? rate : 0.0;
}

MotionSettings toMotionSettings (const ConfigValues& v)
{
    MotionSettings m;
    m.mounting = readMounting (v.mountingRotation);

    if (const auto strength = namedStrength (v.smoothing))
    {
        m.smoothingEnabled = true;
        m.smoothing = OneEuroFilter::settingsFor (*strength);
    }
    else if (v.smoothing == SmoothingStrength::custom)
    {
        m.smoothingEnabled = true;
        m.smoothing.minCutoffHz = readNumber (v.smoothingMinCutoff, ConfigFields::smoothingMinCutoff);
        m.smoothing.beta = readNumber (v.smoothingBeta, ConfigFields::smoothingBeta);
    }

    m.drift.enabled = v.driftPull;
    m.drift.windowDegrees = readNumber (v.driftWindow, ConfigFields::driftWindow);
    m.drift.timeConstantSeconds = readNumber (v.driftTimeConstant, ConfigFields::driftTimeConstant);
    m.predictionSeconds = readNumber (v.prediction, ConfigFields::prediction) / 1000.0;
    return m;
}

EngineValues toEngineValues (const ConfigValues& v)
{
    EngineValues b;

    b.portIndex = v.portChoice > 0 ? v.portChoice - 1 : -1;

    // Each message's switch, address and range, from the settings its row names.
    for (size_t k = 0; k < MessageKinds::count; ++k)
    {
        const auto& kind = MessageKinds::kinds[k];
        const auto& fields = messageFields (k);
        kind.switchOf (b) = valueOf<bool> (v, fields.switchField);
        kind.addressOf (b) = valueOf<juce::String> (v, fields.address);

        if (kind.angleOf != nullptr)
        {
            kind.angleOf (b)->min = readRangeBound (valueOf<juce::String> (v, fields.minimum));
            kind.angleOf (b)->max = readRangeBound (valueOf<juce::String> (v, fields.maximum));
        }
    }

    // What only the quaternion and the combined message have.
    b.quatKeyValid = parseQuatsKey (v.quatsKey, b.quatOrder, b.quatSigns);
    b.combinedOrder = orderCode (v.combinedOrder);

    b.host = v.ipAddress;
    b.port = readInteger (v.portNumber);

    b.maxRate = readRateLimit (v.sendRateLimit);

    b.inputKey = InputKey::parse (v.inputKey).key;
    b.resetYawOnly = v.resetYawOnly;
    b.motion = toMotionSettings (v);
    b.trackerPort = (int) readNumber (v.trackerPort, ConfigFields::trackerPort);
    b.trackerFrom = v.trackerFrom.trim();
    b.trackerLoopbackOnly = v.trackerListenOn == TrackerListenOn::loopback;

    juce::String customProblem;
    b.customTrackerForm = readCustomTrackerForm (v, customProblem);

    return b;
}

juce::String customTrackerProblem (const ConfigValues& v)
{
    if (v.customTrackerAddress.trim().isEmpty())
        return {};

    juce::String problem;
    return readCustomTrackerForm (v, problem).has_value() ? juce::String()
                                                          : "custom tracker form: " + problem + ": none is read";
}
}

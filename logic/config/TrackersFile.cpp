#include "logic/config/TrackersFile.h"

#include "logic/config/PresetsFile.h"
#include "logic/config/XmlCheck.h"
#include "logic/input/OscPattern.h"

#include <cmath>

namespace
{
    constexpr const char* builtInStill = "only /bridge/... and opentrack are read";

    juce::String quoted (const juce::String& text)
    {
        return "\"" + text + "\"";
    }

    // A whole number written plainly ("9000", not "09000" or " 9000").
    std::optional<int> plainNumber (const juce::String& text)
    {
        const auto value = text.getIntValue();

        if (text.isEmpty() || text.length() > 6 || juce::String (value) != text || value < 0)
            return std::nullopt;

        return value;
    }

    // A rotation matrix (columns: where the other frame's axes lie) as a quaternion.
    Quaternion fromMatrix (const double (&m)[3][3])
    {
        Quaternion q;
        const auto trace = m[0][0] + m[1][1] + m[2][2];

        if (trace > 0.0)
        {
            const auto s = std::sqrt (trace + 1.0) * 2.0;
            q = { 0.25 * s, (m[2][1] - m[1][2]) / s, (m[0][2] - m[2][0]) / s, (m[1][0] - m[0][1]) / s };
        }
        else if (m[0][0] > m[1][1] && m[0][0] > m[2][2])
        {
            const auto s = std::sqrt (1.0 + m[0][0] - m[1][1] - m[2][2]) * 2.0;
            q = { (m[2][1] - m[1][2]) / s, 0.25 * s, (m[0][1] + m[1][0]) / s, (m[0][2] + m[2][0]) / s };
        }
        else if (m[1][1] > m[2][2])
        {
            const auto s = std::sqrt (1.0 + m[1][1] - m[0][0] - m[2][2]) * 2.0;
            q = { (m[0][2] - m[2][0]) / s, (m[0][1] + m[1][0]) / s, 0.25 * s, (m[1][2] + m[2][1]) / s };
        }
        else
        {
            const auto s = std::sqrt (1.0 + m[2][2] - m[0][0] - m[1][1]) * 2.0;
            q = { (m[1][0] - m[0][1]) / s, (m[0][2] + m[2][0]) / s, (m[1][2] + m[2][1]) / s, 0.25 * s };
        }

        if (q.w < 0.0)
            q = { -q.w, -q.x, -q.y, -q.z };

        return q;
    }

    bool readAngles (const juce::String& text, TrackerForm& form, juce::String& problem)
    {
        juce::StringArray fields;
        fields.addTokens (text, ",", {});

        if (fields.size() != 3)
        {
            problem = "angles " + quoted (text) + " are not three names (yaw, pitch, roll)";
            return false;
        }

        bool seen[3] {};

        for (int i = 0; i < 3; ++i)
        {
            auto field = fields[i].trim();
            const auto negative = field.startsWithChar ('-');

            if (negative)
                field = field.substring (1).trimStart();

            const auto which = field.equalsIgnoreCase ("yaw") ? 0 : field.equalsIgnoreCase ("pitch") ? 1
                             : field.equalsIgnoreCase ("roll") ? 2 : -1;

            if (which < 0)
            {
                problem = "angles " + quoted (text) + ": " + quoted (fields[i].trim()) + " is not yaw, pitch or roll";
                return false;
            }

            if (seen[which])
            {
                problem = "angles " + quoted (text) + " name " + field.toLowerCase() + " twice";
                return false;
            }

            seen[which] = true;
            form.angle[(size_t) i] = (std::int8_t) which;
            form.angleSign[(size_t) i] = (std::int8_t) (negative ? -1 : 1);
        }

        return true;
    }
} // namespace

//==============================================================================
std::optional<Quaternion> TrackersFile::readAxes (const juce::String& text, juce::String& problem)
{
    juce::StringArray fields;
    fields.addTokens (text, ",", {});

    if (fields.size() != 3)
    {
        problem = quoted (text) + " is not three axes such as \"x, y, z\"";
        return std::nullopt;
    }

    double m[3][3] {};
    bool used[3] {};

    for (int column = 0; column < 3; ++column)
    {
        auto field = fields[column].trim().toLowerCase();
        const auto negative = field.startsWithChar ('-');

        if (negative || field.startsWithChar ('+'))
            field = field.substring (1).trimStart();

        const auto axis = field == "x" ? 0 : field == "y" ? 1 : field == "z" ? 2 : -1;

        if (axis < 0 || used[axis])
        {
            problem = quoted (text) + " does not name each of x, y and z once";
            return std::nullopt;
        }

        used[axis] = true;
        m[axis][column] = negative ? -1.0 : 1.0;
    }

    const auto determinant = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1])
                           - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0])
                           + m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);

    if (determinant < 0.0)
    {
        problem = quoted (text) + " is a mirror, not a turn (change the sign of one axis)";
        return std::nullopt;
    }

    return fromMatrix (m);
}

std::optional<TrackerForm> TrackersFile::readEntry (const juce::XmlElement& entry, juce::String& problem)
{
    TrackerForm form;
    const auto app = entry.getStringAttribute ("app").trim();

    if (app.isEmpty())
    {
        problem = "has no app name (app=\"...\")";
        return std::nullopt;
    }

    form.app = app.toStdString();

    const auto address = entry.getStringAttribute ("address");
    const auto addressText = address.toStdString();

    if (address.isEmpty())
    {
        problem = "has no address pattern (address=\"/...\")";
        return std::nullopt;
    }

    if (const auto why = OscPattern::problemIn (addressText); ! why.empty())
    {
        problem = "address " + quoted (address) + " " + juce::String (why);
        return std::nullopt;
    }

    form.pattern = addressText;
    form.plainPatterns = *OscPattern::expand (addressText);

    const auto hasQuaternion = entry.hasAttribute ("quaternion");
    const auto hasAngles = entry.hasAttribute ("angles");

    if (hasQuaternion == hasAngles)
    {
        problem = hasQuaternion ? "gives both quaternion and angles" : "gives neither quaternion=\"...\" nor angles=\"...\"";
        return std::nullopt;
    }

    if (hasQuaternion)
    {
        const auto text = entry.getStringAttribute ("quaternion");
        const auto parsed = InputKey::parse (text.toUpperCase());

        if (! parsed.key.has_value())
        {
            problem = "quaternion " + quoted (text) + ": " + parsed.problem;
            return std::nullopt;
        }

        form.arguments = TrackerForm::Arguments::quaternion;
        form.key = *parsed.key;

        if (entry.hasAttribute ("wOptional"))
        {
            const auto optional = entry.getStringAttribute ("wOptional");

            if (optional != "yes" && optional != "no")
            {
                problem = "wOptional " + quoted (optional) + " is neither yes nor no";
                return std::nullopt;
            }

            form.wOptional = optional == "yes";

            if (form.wOptional && form.key.component[3] != 0)
            {
                problem = "wOptional=\"yes\" needs w last in the quaternion's order";
                return std::nullopt;
            }
        }
    }
    else
    {
        form.arguments = TrackerForm::Arguments::angles;

        if (! readAngles (entry.getStringAttribute ("angles"), form, problem))
            return std::nullopt;
    }

    const auto unit = entry.getStringAttribute ("unit", "degrees").trim();

    if (unit.equalsIgnoreCase ("radians"))
        form.toDegrees = 180.0 / juce::MathConstants<double>::pi;
    else if (! unit.equalsIgnoreCase ("degrees"))
    {
        problem = "unit " + quoted (unit) + " is neither degrees nor radians";
        return std::nullopt;
    }

    if (entry.hasAttribute ("extraArguments"))
    {
        const auto text = entry.getStringAttribute ("extraArguments");
        const auto extra = plainNumber (text);

        if (! extra.has_value() || *extra > maxExtraArguments)
        {
            problem = "extraArguments " + quoted (text) + " is not a number from 0 to " + juce::String (maxExtraArguments);
            return std::nullopt;
        }

        form.extraArguments = *extra;
    }

    if (entry.hasAttribute ("port"))
    {
        const auto text = entry.getStringAttribute ("port");
        const auto port = plainNumber (text);

        if (! port.has_value() || *port < 1 || *port > 65535)
        {
            problem = "port " + quoted (text) + " is not a UDP port (1 to 65535)";
            return std::nullopt;
        }

        form.usualPort = *port;
    }

    for (const auto* name : { "worldAxes", "bodyAxes" })
    {
        if (! entry.hasAttribute (name))
            continue;

        juce::String why;
        const auto rotation = readAxes (entry.getStringAttribute (name), why);

        if (! rotation.has_value())
        {
            problem = juce::String (name) + " " + why;
            return std::nullopt;
        }

        (juce::String (name) == "worldAxes" ? form.world : form.body) = *rotation;
    }

    form.documented = entry.getStringAttribute ("documented").toStdString();
    return form;
}

std::optional<TrackerForm> TrackersFile::readCustom (const juce::String& address, const juce::String& arguments,
                                                     bool radians, const juce::String& worldAxes,
                                                     const juce::String& bodyAxes, juce::String& problem)
{
    problem.clear();

    if (address.trim().isEmpty())
        return std::nullopt;

    // One entry as the file would hold it, so the settings read exactly as the file does.
    juce::XmlElement entry ("tracker");
    entry.setAttribute ("app", customName);
    entry.setAttribute ("address", address.trim());

    const auto order = arguments.trim().isNotEmpty() ? arguments.trim() : juce::String ("x, y, z, w");
    const auto namesAngles = order.containsIgnoreCase ("yaw") || order.containsIgnoreCase ("pitch")
                          || order.containsIgnoreCase ("roll");
    entry.setAttribute (namesAngles ? "angles" : "quaternion", order);
    entry.setAttribute ("unit", radians ? "radians" : "degrees");

    if (worldAxes.trim().isNotEmpty())
        entry.setAttribute ("worldAxes", worldAxes.trim());

    if (bodyAxes.trim().isNotEmpty())
        entry.setAttribute ("bodyAxes", bodyAxes.trim());

    return readEntry (entry, problem);
}

juce::String TrackersFile::problemInCustomAddress (const juce::String& text)
{
    juce::String problem;
    readCustom (text, {}, false, {}, {}, problem);
    return problem;
}

juce::String TrackersFile::problemInCustomArguments (const juce::String& text)
{
    juce::String problem;
    readCustom ("/custom", text, false, {}, {}, problem);
    return problem;
}

juce::String TrackersFile::problemInCustomAxes (const juce::String& text)
{
    juce::String problem;
    readCustom ("/custom", {}, false, text, {}, problem);
    return problem.fromFirstOccurrenceOf ("worldAxes ", false, false);
}

TrackersFile::Reading TrackersFile::readRoot (const juce::XmlElement& root)
{
    Reading reading;
    int number = 0;

    for (auto* entry : root.getChildIterator())
    {
        if (entry->isTextElement())
            continue;

        ++number;
        const auto name = entry->getStringAttribute ("app").trim();
        const auto which = "trackers.xml entry " + juce::String (number)
                         + (name.isNotEmpty() ? " (" + quoted (name) + ")" : juce::String());

        if ((int) reading.forms.size() == maxEntries)
        {
            reading.problems.add (which + " and the rest: more than " + juce::String (maxEntries) + " entries: skipped");
            break;
        }

        if (! entry->hasTagName ("tracker"))
        {
            reading.problems.add (which + " is <" + entry->getTagName() + ">, not <tracker>: skipped");
            continue;
        }

        juce::String problem;

        if (auto form = readEntry (*entry, problem))
            reading.forms.push_back (std::move (*form));
        else
            reading.problems.add (which + ": " + problem + ": skipped");
    }

    return reading;
}

std::pair<TrackersFile::Status, TrackersFile::Reading> TrackersFile::readBytes (const void* data, size_t size,
                                                                                 juce::String& whyUnreadable)
{
    const auto text = XmlCheck::readFileText (data, size);

    if (text.problem.isNotEmpty())
    {
        whyUnreadable = text.problem;
        return { Status::unreadable, {} };
    }

    if (text.text.trim().isEmpty())
    {
        whyUnreadable = "empty";
        return { Status::unreadable, {} };
    }

    juce::XmlDocument document (text.text);
    const auto root = document.getDocumentElement();

    if (root == nullptr)
    {
        whyUnreadable = document.getLastParseError().isNotEmpty() ? document.getLastParseError()
                                                                  : juce::String ("not XML");
        return { Status::unreadable, {} };
    }

    if (! root->hasTagName ("trackers"))
    {
        whyUnreadable = "its outer element is <" + root->getTagName() + ">, not <trackers>";
        return { Status::unreadable, {} };
    }

    return { Status::loaded, readRoot (*root) };
}

//==============================================================================
juce::String TrackersFile::missingLine()
{
    return juce::String ("trackers.xml is missing: ") + builtInStill;
}

TrackersFile::Stamp TrackersFile::stampOf (const juce::File& f)
{
    if (! f.existsAsFile())
        return {};

    return { true, f.getSize(), f.getLastModificationTime().toMilliseconds() };
}

TrackersFile::Status TrackersFile::load (const juce::File& startFolder, const juce::File& programFolder)
{
    const auto found = PresetsFile::locateNamed (fileName, startFolder, programFolder);

    if (found == juce::File())
    {
        file = juce::File();
        stamp = {};
        status = Status::missing;
        forms = std::make_shared<const TrackerForms>();
        problems = { missingLine() };
        return status;
    }

    return loadFile (found);
}

TrackersFile::Status TrackersFile::loadFile (const juce::File& fileToRead)
{
    file = fileToRead;
    // Taken before reading, so a write that lands during the read shows as a change.
    stamp = stampOf (fileToRead);

    juce::MemoryBlock bytes;
    juce::String why;
    Reading reading;

    if (! fileToRead.existsAsFile())
    {
        status = Status::missing;
    }
    else if (fileToRead.getSize() > (juce::int64) XmlCheck::maxBytes + 3 || ! fileToRead.loadFileAsData (bytes))
    {
        status = Status::unreadable;
        why = fileToRead.getSize() > (juce::int64) XmlCheck::maxBytes + 3 ? "too large" : "cannot be opened";
    }
    else
    {
        std::tie (status, reading) = readBytes (bytes.getData(), bytes.getSize(), why);
    }

    forms = std::make_shared<const TrackerForms> (std::move (reading.forms));

    switch (status)
    {
        case Status::missing:     problems = { missingLine() }; break;
        case Status::unreadable:  problems = { "trackers.xml at " + file.getFullPathName() + " cannot be read ("
                                               + why + "): " + builtInStill }; break;
        case Status::loaded:      problems = reading.problems; break;
    }

    return status;
}

bool TrackersFile::reloadIfChanged (const juce::File& startFolder, const juce::File& programFolder)
{
    const auto found = PresetsFile::locateNamed (fileName, startFolder, programFolder);

    if (found == file && stampOf (found) == stamp)
        return false;

    load (startFolder, programFolder);
    return true;
}

bool TrackersFile::reloadWhenDue (double nowMs, const juce::File& startFolder, const juce::File& programFolder)
{
    if (lastRecheckMs.has_value() && nowMs - *lastRecheckMs < (double) recheckIntervalMs)
        return false;

    lastRecheckMs = nowMs;
    return reloadIfChanged (startFolder, programFolder);
}

juce::String TrackersFile::describe() const
{
    if (status != Status::loaded)
        return problems[0];

    juce::StringArray apps;

    for (const auto& form : forms->entries())
        if (! apps.contains (juce::String (form.app)))
            apps.add (juce::String (form.app));

    return "trackers: " + file.getFullPathName() + ": "
         + (apps.isEmpty() ? juce::String ("no app's form") : "the forms of " + apps.joinIntoString (", "));
}

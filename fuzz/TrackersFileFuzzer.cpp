#include "logic/config/TrackersFile.h"
#include "logic/input/DatagramDispatcher.h"
#include "logic/input/OscPattern.h"
#include "fuzz/FuzzSupport.h"

#include <cmath>
#include <cstring>

namespace
{
    using fuzz::check;

    // An OSC message at an address with four float32 arguments, written by hand so
    // the target needs no OSC library.
    std::string messageAt (const std::string& address, int arguments)
    {
        std::string bytes = address;
        bytes.append (4 - address.size() % 4, '\0');
        std::string tags = "," + std::string ((size_t) arguments, 'f');
        bytes += tags;
        bytes.append (4 - tags.size() % 4, '\0');

        for (int i = 0; i < arguments; ++i)
            bytes.append (i == 0 ? std::string ("\x3f\x80\0\0", 4) : std::string (4, '\0'));

        return bytes;
    }

    bool hasWildcard (const std::string& pattern)
    {
        return pattern.find_first_of ("*?[]{}") != std::string::npos;
    }
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    juce::String why;
    const auto [status, reading] = TrackersFile::readBytes (data, size, why);

    check ((status == TrackersFile::Status::unreadable) == why.isNotEmpty(), "unreadable exactly when a reason is given");
    check (status != TrackersFile::Status::missing, "bytes are never a missing file");

    if (status != TrackersFile::Status::loaded)
    {
        check (reading.forms.empty() && reading.problems.isEmpty(), "an unreadable file reads nothing");
        return 0;
    }

    check ((int) reading.forms.size() <= TrackersFile::maxEntries, "at most maxEntries entries");

    for (const auto& problem : reading.problems)
        check (problem.startsWith ("trackers.xml entry ") && problem.endsWith ("skipped"), "each problem names its entry");

    const TrackerForms forms (reading.forms);
    const auto key = InputKey();

    for (size_t i = 0; i < forms.size(); ++i)
    {
        const auto& form = forms[i];
        check (! form.app.empty(), "every form has its app's name");
        check (OscPattern::problemIn (form.pattern).empty(), "every form's pattern is one");
        check (! form.plainPatterns.empty() && form.plainPatterns.size() <= OscPattern::maxAlternatives,
               "a pattern stands for one to maxAlternatives addresses");
        check (form.extraArguments >= 0 && form.extraArguments <= TrackersFile::maxExtraArguments, "extra arguments bounded");
        check (std::abs (form.world.w * form.world.w + form.world.x * form.world.x + form.world.y * form.world.y
                         + form.world.z * form.world.z - 1.0) < 1e-9, "the world's turn is a rotation");
        check (std::abs (form.body.w * form.body.w + form.body.x * form.body.x + form.body.y * form.body.y
                         + form.body.z * form.body.z - 1.0) < 1e-9, "the device's turn is a rotation");

        for (const auto& plain : form.plainPatterns)
        {
            check (plain.find ('{') == std::string::npos, "spelled-out patterns hold no braces");

            if (hasWildcard (plain))
                continue;

            // A pattern without wildcards is an address: it reads as the first entry
            // that matches it (this one or an earlier one), or as a built-in address.
            const auto found = forms.find (plain);
            check (found >= 0 && found <= (int) i, "a literal pattern matches its own address");

            const auto needed = form.arguments == TrackerForm::Arguments::quaternion ? 4 : 3;
            const auto right = messageAt (plain, needed);
            const auto d = TrackerParser::readDatagram (right.data(), right.size(), key, &forms);

            if (found == (int) i && d.form == (int) i)
                check (d.event.kind == TrackerParser::Event::Kind::sample, "its own form reads as a sample");

            const auto wrong = messageAt (plain, needed + form.extraArguments + 1);
            const auto w = TrackerParser::readDatagram (wrong.data(), wrong.size(), key, &forms);

            if (found == (int) i && w.form == -1)
                check (w.malformed || w.event.kind != TrackerParser::Event::Kind::nothing,
                       "too many arguments at an entry's address is malformed");
        }
    }

    // The input itself as a datagram, read with the table it made.
    const auto d = TrackerParser::readDatagram (reinterpret_cast<const char*> (data), size, key, &forms);
    check (! (d.malformed && d.other), "never both malformed and other");
    check (d.form < (int) forms.size(), "a form read is in the table");
    return 0;
}

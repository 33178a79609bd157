#pragma once

#include "logic/input/TrackerEvent.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace TrackerParser::Osc
{
    class Message;
}

/**
    The OSC forms of tracker apps (a phone's, headphones' forwarded by a phone app),
    as trackers.xml describes them, prepared for the input: each entry's address
    pattern spelled out without braces, its arguments' order, unit and signs, and how
    its frame turns into this program's (x right, y forward, z up; yaw positive to the
    right, pitch up, roll to the right).

    A table is made once on the message thread (TrackersFile) and never changed after:
    the UDP input's thread reads it through a shared pointer, without a lock and
    without allocating.
*/
struct TrackerForm
{
    /** The app's name, as the status shows it ("ZIG SIM"). */
    std::string app;

    /** The pattern as written, and the brace-free patterns it stands for. */
    std::string pattern;
    std::vector<std::string> plainPatterns;

    enum class Arguments
    {
        quaternion,   // four numbers, their order and signs in key
        angles        // three numbers: yaw, pitch and roll in the order of angle
    };

    Arguments arguments = Arguments::quaternion;

    /** For a quaternion: which component each of the four numbers carries, its sign. */
    InputKey key;

    /** For angles: for each of the three numbers, the angle it carries (0 yaw,
        1 pitch, 2 roll) and its sign, and the factor to degrees (1 or 180 / pi). */
    std::array<std::int8_t, 3> angle { 0, 1, 2 };
    std::array<std::int8_t, 3> angleSign { 1, 1, 1 };
    double toDegrees = 1.0;

    /** For a quaternion whose w comes last: three numbers alone are x, y and z of a
        unit quaternion, and w is what makes it one (as Android reads a rotation
        vector of three values; older Sensors2OSC versions send three). */
    bool wOptional = false;

    /** How many arguments of any type may follow the numbers (Sensors2OSC's
        "/rotationvector" sends the heading's accuracy after the quaternion). */
    int extraArguments = 0;

    /** The app's world axes and its device's axes in this program's: the pose read is
        world * appPose * conj (body). Identity rotations leave the app's pose as sent. */
    Quaternion world, body;

    /** The port the app sends to unless told otherwise (0 when unknown), and where its
        form is documented: for the reader of the file, not used to read. */
    int usualPort = 0;
    std::string documented;

    /** Whether an address is one this entry reads. Allocates nothing. */
    bool matches (std::string_view address) const noexcept;

    /** The message read with this entry: a sample, or nothing when its arguments are
        not this form's (another count, a number that is not one). */
    TrackerParser::Event read (const TrackerParser::Osc::Message& message) const noexcept;
};

class TrackerForms
{
public:
    TrackerForms() = default;
    explicit TrackerForms (std::vector<TrackerForm> entries)  : forms (std::move (entries)) {}

    /** The first entry whose pattern matches the address, its place in the table; -1
        for none. Allocates nothing. */
    int find (std::string_view address) const noexcept;

    const std::vector<TrackerForm>& entries() const noexcept   { return forms; }
    size_t size() const noexcept                                { return forms.size(); }
    const TrackerForm& operator[] (size_t i) const noexcept     { return forms[i]; }

private:
    std::vector<TrackerForm> forms;
};

/** The table the input reads; never changed once made. */
using SharedTrackerForms = std::shared_ptr<const TrackerForms>;

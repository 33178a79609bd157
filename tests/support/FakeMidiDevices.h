#pragma once

#include "engine/midi/MidiDevices.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

/**
    MIDI devices that a test plugs in, unplugs and speaks for. A device has an input
    and, unless told otherwise, an output of the same name; each plugging gets new
    identifiers, as a system gives them.

    Threads: plugging, unplugging and the change callback are the test's (standing
    for the message thread); send may be called from any thread. lock guards the
    lists, the open inputs and what was sent; the inputs' callbacks run under it, so
    an input's destructor waits for a callback under way, as the seam promises.
*/
class FakeMidiDevices final : public MidiDevices
{
public:
    using Bytes = std::vector<std::uint8_t>;

    /** Plugs a device in and tells the listener. Returns its input's identifier. */
    juce::String plugIn (const juce::String& name, bool withOutput = true)
    {
        std::function<void()> tell;
        juce::String identifier;

        {
            std::lock_guard<std::mutex> l (lock);
            const auto n = ++pluggings;
            identifier = "in-" + juce::String (n);
            inputs.push_back ({ name, identifier });

            if (withOutput)
                outputs.push_back ({ name, "out-" + juce::String (n) });

            tell = changed;
        }

        if (tell)
            tell();

        return identifier;
    }

    /** Takes the device of this name away, open or not: its input sends nothing more. */
    void unplug (const juce::String& name)
    {
        std::function<void()> tell;

        {
            std::lock_guard<std::mutex> l (lock);
            const auto named = [&name] (const PortInfo& p) { return p.name == name; };

            for (const auto& p : inputs)
                if (p.name == name)
                    open.erase (p.identifier);

            inputs.erase (std::remove_if (inputs.begin(), inputs.end(), named), inputs.end());
            outputs.erase (std::remove_if (outputs.begin(), outputs.end(), named), outputs.end());
            tell = changed;
        }

        if (tell)
            tell();
    }

    /** The next openInput fails with this reason. */
    void refuseNextOpen (const juce::String& reason)
    {
        std::lock_guard<std::mutex> l (lock);
        refusal = reason;
    }

    /** The device of this name sends bytes, if its input is open: true when they
        reached a callback. [any thread] */
    bool send (const juce::String& name, const Bytes& bytes)
    {
        std::lock_guard<std::mutex> l (lock);

        for (const auto& p : inputs)
        {
            if (p.name != name)
                continue;

            if (const auto i = open.find (p.identifier); i != open.end())
            {
                i->second (bytes.data(), bytes.size());
                return true;
            }
        }

        return false;
    }

    /** What was sent to the outputs of this name, message by message, in order. */
    std::vector<Bytes> sentTo (const juce::String& name)
    {
        std::lock_guard<std::mutex> l (lock);
        return sent[name];
    }

    int openInputCount()
    {
        std::lock_guard<std::mutex> l (lock);
        return (int) open.size();
    }

    //==============================================================================
    std::vector<PortInfo> listInputs() override
    {
        std::lock_guard<std::mutex> l (lock);
        return inputs;
    }

    std::vector<PortInfo> listOutputs() override
    {
        std::lock_guard<std::mutex> l (lock);
        return outputs;
    }

    std::unique_ptr<Input> openInput (const juce::String& identifier, BytesCallback callback, juce::String& error) override
    {
        std::lock_guard<std::mutex> l (lock);

        if (refusal.isNotEmpty())
        {
            error = refusal;
            refusal = {};
            return {};
        }

        for (const auto& p : inputs)
        {
            if (p.identifier == identifier)
            {
                open[identifier] = std::move (callback);
                return std::make_unique<FakeInput> (*this, identifier);
            }
        }

        error = "no such device";
        return {};
    }

    std::unique_ptr<Output> openOutput (const juce::String& identifier, juce::String& error) override
    {
        std::lock_guard<std::mutex> l (lock);

        for (const auto& p : outputs)
            if (p.identifier == identifier)
                return std::make_unique<FakeOutput> (*this, p.name);

        error = "no such device";
        return {};
    }

    void setChangeCallback (std::function<void()> callback) override
    {
        std::lock_guard<std::mutex> l (lock);
        changed = std::move (callback);
    }

private:
    struct FakeInput final : Input
    {
        FakeInput (FakeMidiDevices& d, juce::String id) : devices (d), identifier (std::move (id)) {}

        ~FakeInput() override
        {
            std::lock_guard<std::mutex> l (devices.lock);
            devices.open.erase (identifier);
        }

        FakeMidiDevices& devices;
        const juce::String identifier;
    };

    struct FakeOutput final : Output
    {
        FakeOutput (FakeMidiDevices& d, juce::String n) : devices (d), name (std::move (n)) {}

        bool send (const std::uint8_t* bytes, std::size_t size) override
        {
            std::lock_guard<std::mutex> l (devices.lock);
            devices.sent[name].emplace_back (bytes, bytes + size);
            return true;
        }

        FakeMidiDevices& devices;
        const juce::String name;
    };

    std::mutex lock;
    std::vector<PortInfo> inputs, outputs;
    std::map<juce::String, BytesCallback> open;
    std::map<juce::String, std::vector<Bytes>> sent;
    std::function<void()> changed;
    juce::String refusal;
    int pluggings = 0;
};

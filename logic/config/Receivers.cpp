#include "logic/config/Receivers.h"

#include "logic/config/EngineSettings.h"
#include "logic/config/XmlCheck.h"

namespace Receivers
{
namespace
{
    const juce::Identifier listTag ("RECEIVERS"), rowTag ("RECEIVER");
    const juce::Identifier enabledAttribute ("enabled"), presetAttribute ("preset"),
                           hostAttribute ("host"), portAttribute ("port"),
                           rateAttribute ("rate");

    /** The value as XML, through the same check as the settings file: a text the XML
        parser cannot safely take reads as one that is not XML. */
    std::unique_ptr<juce::XmlElement> parseValue (const juce::String& value)
    {
        return XmlCheck::parse (value);
    }

    /** A text from the file as a reason shows it: quoted, and cut short. */
    juce::String quoted (const juce::String& text)
    {
        constexpr int longest = 12;
        return "\"" + (text.length() > longest ? text.substring (0, longest) + "..." : text) + "\"";
    }

    /** A preset number as the value writes it: decimal digits without sign or leading
        zeros, few enough never to overflow. */
    bool readPreset (const juce::String& text, int& preset)
    {
        if (text.isEmpty() || text.length() > 9 || ! text.containsOnly ("0123456789")
            || (text.length() > 1 && text.startsWithChar ('0')))
            return false;

        preset = text.getIntValue();
        return true;
    }

    Row readRow (const juce::XmlElement& element)
    {
        Row row;
        row.enabled = element.getStringAttribute (enabledAttribute).getIntValue() != 0;
        row.host = element.getStringAttribute (hostAttribute);
        row.port = element.getStringAttribute (portAttribute);
        row.rate = element.getStringAttribute (rateAttribute);

        if (element.hasAttribute (presetAttribute)
            && ! readPreset (element.getStringAttribute (presetAttribute), row.preset))
        {
            row.problem = "preset " + quoted (element.getStringAttribute (presetAttribute)) + " is not a number";
            row.enabled = false;
            row.preset = asMainWindow;
        }

        return row;
    }
}

bool Row::isBlank() const
{
    return ! enabled && preset == asMainWindow && host.isEmpty() && port.isEmpty() && rate.isEmpty()
        && problem.isEmpty();
}

bool Row::operator== (const Row& other) const
{
    return enabled == other.enabled && preset == other.preset && host == other.host && port == other.port
        && rate == other.rate && problem == other.problem;
}

List read (const juce::String& value)
{
    List list;

    // An older file has no such key; an empty list is written as nothing at all.
    if (value.trim().isEmpty())
        return list;

    const auto root = parseValue (value);

    if (root == nullptr)
    {
        list.leftOut.add ("the value is not XML");
        return list;
    }

    // Tag names are compared exactly (XmlElement::hasTagName ignores case, and asserts).
    if (root->getTagName() != listTag.toString())
    {
        list.leftOut.add ("<" + root->getTagName() + "> is not RECEIVERS");
        return list;
    }

    int number = 0;

    for (auto* element : root->getChildIterator())
    {
        // Text between the rows (a hand-edited file) carries nothing.
        if (element->isTextElement())
            continue;

        if (element->getTagName() != rowTag.toString())
        {
            list.leftOut.add ("<" + element->getTagName() + "> is not a RECEIVER");
            continue;
        }

        ++number;

        if ((int) list.rows.size() == maxRows)
        {
            list.leftOut.add ("receiver " + juce::String (number) + ": only " + juce::String (maxRows) + " are kept");
            continue;
        }

        list.rows.push_back (readRow (*element));
    }

    return list;
}

juce::String write (const std::vector<Row>& rows)
{
    // A row as it is written: one with a problem is off, and the problem is not kept.
    std::vector<Row> written (rows.begin(), rows.begin() + (std::ptrdiff_t) juce::jmin (rows.size(), (size_t) maxRows));

    for (auto& row : written)
    {
        row.enabled = row.enabled && row.problem.isEmpty();
        row.problem.clear();
    }

    while (! written.empty() && written.back().isBlank())
        written.pop_back();

    if (written.empty())
        return {};

    juce::XmlElement list (listTag);

    for (const auto& row : written)
    {
        auto* element = list.createNewChildElement (rowTag);
        element->setAttribute (enabledAttribute, row.enabled ? "1" : "0");
        element->setAttribute (presetAttribute, row.preset);
        element->setAttribute (hostAttribute, row.host);
        element->setAttribute (portAttribute, row.port);

        // Only a row that limits its rate says so: values written before there was a
        // limit stay as they were.
        if (row.rate.isNotEmpty())
            element->setAttribute (rateAttribute, row.rate);
    }

    // juce::PropertiesFile keeps a value that is XML as an element of its own and gives
    // it back in this form: written so, the value reads back as it was set.
    return list.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

//==============================================================================
std::vector<RowPlan> plan (const ConfigValues& applied, const OutputSettings& mainOutput, const PresetsFile& presets)
{
    std::vector<RowPlan> plans;

    for (const auto& row : read (applied.receivers).rows)
    {
        RowPlan p;
        p.preset = row.preset;
        p.problem = row.problem;

        if (row.problem.isNotEmpty())
        {
            p.use = Use::badRow;
        }
        else if (! row.enabled)
        {
            p.use = Use::off;
        }
        else if (row.preset == asMainWindow)
        {
            p.use = Use::sending;
            p.output = mainOutput;
        }
        else if (auto* preset = presets.findPreset (row.preset))
        {
            // As choosing the preset in the main window would: its values over the
            // applied ones, repaired, then handed over as the main output would be.
            auto values = applied;
            PresetsFile::applyPresetElement (*preset, values);
            EngineSettings::repairTexts (values);
            const auto derived = EngineSettings::toEngineValues (values);

            p.use = Use::sending;
            p.output = derived;

            if (! derived.quatKeyValid && values.quatsKey == applied.quatsKey)
            {
                p.output.quatOrder = mainOutput.quatOrder;
                p.output.quatSigns = mainOutput.quatSigns;
            }
        }
        else
        {
            p.use = Use::presetMissing;
        }

        if (p.use == Use::sending)
        {
            p.output.host = row.host;
            p.output.port = EngineSettings::readInteger (row.port);
            // The row's own limit, whatever the main window or its preset says.
            p.output.maxRate = EngineSettings::readRateLimit (row.rate);
        }

        plans.push_back (std::move (p));
    }

    return plans;
}

std::vector<OutputSettings> outputsOf (const std::vector<RowPlan>& plans)
{
    std::vector<OutputSettings> outputs;

    for (const auto& p : plans)
        if (p.use == Use::sending)
            outputs.push_back (p.output);

    return outputs;
}

juce::String describeLeftOut (const List& list)
{
    if (list.leftOut.isEmpty())
        return {};

    return "Left out of the settings: " + list.leftOut.joinIntoString ("; ") + ".";
}
}

#include "logic/config/Receivers.h"
#include "logic/status/ReceiverStatus.h"
#include "fuzz/FuzzSupport.h"

/*  The extra receivers' value as the settings file hands it over: any text, since a
    hand-edited file may keep anything in it. Reading never fails, what it keeps is
    written back so that it reads the same, and the rows become a plan without harm.
*/
namespace
{
    using fuzz::check;
    using Receivers::Row;

    // What rows read from the value become when written back: a bad row's problem
    // is said once (it was read as off), not kept; blank rows at the end go.
    std::vector<Row> asWritten (std::vector<Row> rows)
    {
        for (auto& row : rows)
            row.problem.clear();

        while (! rows.empty() && rows.back().isBlank())
            rows.pop_back();

        return rows;
    }
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto value = fuzz::textFrom (data, size);

    const auto list = Receivers::read (value);
    check (list.rows.size() <= (size_t) Receivers::maxRows, "never more than four rows");

    for (const auto& row : list.rows)
    {
        check (row.problem.isEmpty() || ! row.enabled, "a bad row is off");
        check (row.preset >= 0, "a preset is a number, or the main window's");
    }

    const auto written = Receivers::write (list.rows);
    const auto again = Receivers::read (written);
    check (again.leftOut.isEmpty(), "a written value leaves nothing out");
    check (again.rows == asWritten (list.rows), "written rows read back as they were");
    check (Receivers::write (again.rows) == written, "writing again changes nothing");

    // The settings file keeps a value that is XML as an element, and gives it back
    // as its single-line text: that must be the value itself.
    if (auto element = juce::parseXML (written))
        check (element->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()) == written,
               "the settings file gives the value back unchanged");
    else
        check (written.isEmpty(), "a written value is XML, or nothing");

    // Planned against no presets: only rows that are on and take the main window's
    // messages are sent to; every row says what it does.
    ConfigValues applied;
    applied.receivers = value;
    const PresetsFile noPresets;
    const auto plans = Receivers::plan (applied, OutputSettings(), noPresets);
    check (plans.size() == list.rows.size(), "a plan for each row");

    size_t sending = 0;

    for (size_t i = 0; i < plans.size(); ++i)
    {
        const auto& row = list.rows[i];
        const auto expectSending = row.enabled && row.problem.isEmpty() && row.preset == Receivers::asMainWindow;
        check ((plans[i].use == Receivers::Use::sending) == expectSending, "a row is sent to when it is on and has its messages");
        sending += expectSending ? 1 : 0;
        check (ReceiverStatus::describe (plans[i]).text.isNotEmpty(), "every row says what it does");
    }

    check (Receivers::outputsOf (plans).size() == sending, "the engine gets the rows that send");
    (void) Receivers::describeLeftOut (list);
    return 0;
}

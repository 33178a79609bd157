#pragma once

#include "logic/config/Receivers.h"
#include "logic/status/EngineStatus.h"

#include <vector>

/**
    The extra receivers' rows in words: a row the engine is not given, and the
    output bar that names the first row in trouble. The words of a sending row are
    the engine's (StatusText::receiver).

    Plain functions of their arguments: [any thread].
*/
namespace ReceiverStatus
{
    /** Words for a row the engine is not given ("off", "preset 7 missing", "bad row:
        ..."). */
    StatusText::Short describe (const Receivers::RowPlan& plan);

    /** The words of the "Output Configuration" bar: the main output's while they ask
        for attention, otherwise the first row's that does ("receiver 2: host not
        found"), otherwise the main output's. */
    StatusText::Short overall (const StatusText::Short& mainOutput, const std::vector<StatusText::Short>& rows);
}

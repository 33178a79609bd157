#pragma once

namespace EmbeddedResources
{
    /** Finds an embedded block by its identifier (e.g. "male_head_obj").
        Returns the block and sets length to its size, or returns nullptr and sets
        length to 0 when no block has exactly that identifier. Any thread.
    */
    const char* findNamedResource (const char* name, int& length) noexcept;
}

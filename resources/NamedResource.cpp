#include "resources/NamedResource.h"

#include <EmbeddedResources.h>

#include <cstring>

namespace EmbeddedResources
{
    const char* findNamedResource (const char* name, int& length) noexcept
    {
        length = 0;

        if (name == nullptr)
            return nullptr;

        // The generated getNamedResource compares only a 32-bit hash of the name,
        // so a different name with a colliding hash would get another block.
        // Comparing the text first rules that out.
        for (int i = 0; i < namedResourceListSize; ++i)
            if (std::strcmp (namedResourceList[i], name) == 0)
                return getNamedResource (namedResourceList[i], length);

        return nullptr;
    }
}

/*
 * Gives each distinct corner triple one vertex index by linear probing in a power-of-two table
 * that grows before it is more than half full, so every probe meets a match or a free slot.
 */
#include "logic/headview/CornerMap.h"

CornerMap::CornerMap (std::size_t expectedCorners)
{
    std::size_t size = 16;

    while (size < 2 * expectedCorners)
        size *= 2;

    slots.resize (size);
}

std::pair<std::uint32_t, bool> CornerMap::findOrInsert (const FaceCorner& corner, std::uint32_t newIndex)
{
    if (2 * (count + 1) > slots.size())
        rehash (2 * slots.size());

    auto h = (std::uint64_t) (std::uint32_t) corner.positionIndex;
    h = h * 0x9e3779b97f4a7c15ull + (std::uint32_t) corner.texCoordIndex;
    h = h * 0x9e3779b97f4a7c15ull + (std::uint32_t) corner.normalIndex;
    h ^= h >> 29;

    // Doubling from 16 keeps the size a power of two, so the mask wraps slot 15 to 0.
    const auto mask = slots.size() - 1;

    for (auto i = (std::size_t) h & mask;; i = (i + 1) & mask)
    {
        auto& slot = slots[i];

        if (! slot.used)
        {
            slot = { corner, newIndex, true };
            ++count;
            return { newIndex, true };
        }

        if (slot.key == corner)
            return { slot.value, false };
    }
}

void CornerMap::rehash (std::size_t slotCount)
{
    auto old = std::move (slots);
    slots.assign (slotCount, {});
    // findOrInsert counts each moved entry again.
    count = 0;

    for (const auto& slot : old)
        if (slot.used)
            findOrInsert (slot.key, slot.value);
}

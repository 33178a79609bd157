#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

/** One corner of a face: 0-based indices into the file-wide lists, -1 when absent. */
struct FaceCorner
{
    int positionIndex = -1;
    int texCoordIndex = -1;
    int normalIndex = -1;

    bool operator== (const FaceCorner& other) const noexcept
    {
        return positionIndex == other.positionIndex
            && texCoordIndex == other.texCoordIndex
            && normalIndex == other.normalIndex;
    }
};

/** Target vertex index of each corner triple already used in the shape being built:
    an open-addressing hash table keyed by the whole triple.
*/
class CornerMap
{
public:
    explicit CornerMap (std::size_t expectedCorners = 0);

    /** The index stored for corner and false, or (storing it) newIndex and true. */
    std::pair<std::uint32_t, bool> findOrInsert (const FaceCorner& corner, std::uint32_t newIndex);

private:
    struct Slot
    {
        FaceCorner key;
        std::uint32_t value = 0;
        bool used = false;
    };

    void rehash (std::size_t slotCount);

    std::vector<Slot> slots;
    std::size_t count = 0;
};

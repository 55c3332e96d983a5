#pragma once

#include <cstdint>

namespace rr {

// A layer mask: bit n set means layer n; -1 is every layer.
inline bool maskHasLayer(int32_t mask, int layer) {
    return layer >= 0 && layer < 32 && ((static_cast<uint32_t>(mask) >> layer) & 1u);
}

}  // namespace rr

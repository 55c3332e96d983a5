/*
 * Collects the active children that have a RectTransform, settles the column count from the
 * element's width, then places each cell and optionally sets the element's height.
 */
#include "engine/ui/GridLayout.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/SceneObject.h"
#include "engine/ui/RectTransform.h"

namespace rr {

void GridLayout::layout() {
    RectTransform* own = getComponent<RectTransform>();
    if (!own) return;
    std::vector<RectTransform*> cells;
    for (const auto& child : object().children())
        if (child->activeSelf())
            if (RectTransform* r = child->getComponent<RectTransform>()) cells.push_back(r);

    const float width = own->rect().size().x;
    const float inner = std::max(0.0f, width - 2.0f * padding.x);
    const glm::vec2 step = cellSize + spacing;
    int cols = columns;
    // Adding one spacing to the width offsets the last column's missing gap: 900 wide with 200
    // cells and 20 spacing gives 920 / 220, so 4 columns.
    if (cols <= 0)
        cols = step.x > 0.0f ? static_cast<int>(std::floor((inner + spacing.x) / step.x)) : 1;
    cols = std::max(cols, 1);
    const int count = static_cast<int>(cells.size());
    // Rounds up: 10 cells in 4 columns take 3 rows.
    const int rows = count == 0 ? 0 : (count + cols - 1) / cols;
    // A single part-filled row is centred by the cells it has, not by the columns that would fit.
    const int used = std::min(cols, std::max(count, 1));
    const float gridWidth = static_cast<float>(used) * cellSize.x +
                            static_cast<float>(used - 1) * spacing.x;
    const float left = padding.x + (inner - gridWidth) * 0.5f;
    for (int i = 0; i < count; ++i) {
        RectTransform* r = cells[static_cast<size_t>(i)];
        const int col = i % cols, row = i / cols;
        r->anchorMin = r->anchorMax = {0.0f, 1.0f};
        r->pivot = {0.5f, 0.5f};
        r->sizeDelta = cellSize;
        // Offsets run from the parent's top-left to the cell's centre, hence the half cell and the
        // negative y.
        r->anchoredPosition = {left + static_cast<float>(col) * step.x + cellSize.x * 0.5f,
                               -(padding.y + static_cast<float>(row) * step.y + cellSize.y * 0.5f)};
    }
    // With vertically stretched anchors sizeDelta.y is relative to the parent's height, so it is
    // left alone.
    if (fitHeight && own->anchorMin.y == own->anchorMax.y)
        own->sizeDelta.y = 2.0f * padding.y + static_cast<float>(rows) * cellSize.y +
                           static_cast<float>(std::max(rows - 1, 0)) * spacing.y;
    columns_ = cols;
    rows_ = rows;
}

}  // namespace rr

#pragma once

// Lays out the active children of its element in a grid of equal cells, in
// reading order: left to right, then the next row down. With `columns` 0 the
// grid takes as many columns as fit the element's width (at least one), so a
// list of buttons fits any screen width; the columns are centred. With
// `fitHeight` the element's own height follows its rows (its anchors must not
// stretch vertically), which is what a scroll view's content wants.
// The children's rects are rewritten: anchored at the top-left corner, pivot
// in the middle, size `cellSize`. Layout runs when the component starts and
// after every frame's updates, and whenever layout() is called.

#include <glm/vec2.hpp>

#include "engine/core/Component.h"

namespace rr {

class GridLayout : public Component {
public:
    glm::vec2 cellSize{200.0f, 200.0f};
    glm::vec2 spacing{20.0f, 20.0f};
    glm::vec2 padding{0.0f};  // x at the left and right, y at the top and bottom
    int32_t columns = 0;
    bool fitHeight = true;

    void start() override { layout(); }
    void lateUpdate() override { layout(); }
    void layout();

    // What the last layout made.
    int columnCount() const { return columns_; }
    int rowCount() const { return rows_; }

    static void describe(TypeBuilder<GridLayout>& t) {
        t.field("cellSize", &GridLayout::cellSize)
            .field("spacing", &GridLayout::spacing)
            .field("padding", &GridLayout::padding)
            .field("columns", &GridLayout::columns)
            .field("fitHeight", &GridLayout::fitHeight);
    }

private:
    int columns_ = 0;
    int rows_ = 0;
};

}  // namespace rr

#pragma once

// The keyboard and game-controller focus: one button at a time that the
// arrows or the d-pad move between and Enter or A presses, drawn with a frame
// so the player sees where it is. The pointer hides the frame; the next key
// brings it back where it was.
//
// A button can take the focus when it is interactable, its `focusable` is
// set, and a tap at its centre would reach it (what lies under a panel is
// out of reach). A button inside a scroll view counts as reachable when the
// view itself is, and is scrolled into view when it takes the focus.
//
// Moving picks, among the buttons whose centre lies that way, the one that is
// nearest, counting sideways distance double, so a move keeps to its row or
// column. With no button focused (at first, or after the panel it was on
// closed), a move or a press focuses the button marked `focusFirst` (the
// topmost one if several are), else the first in draw order. After a panel
// change the focus goes to the new panel's first button by itself, as long
// as the player is using keys; after a scene change the frame waits for the
// next key.

#include <glm/vec2.hpp>

#include <vector>

#include "engine/core/Ref.h"

namespace rr {

class Button;
class UiSystem;

enum class FocusMove { Up, Down, Left, Right };

class UiFocus {
public:
    explicit UiFocus(UiSystem& ui) : ui_(ui) {}

    // Moves the focus one step (or places it when there is none). True when
    // a button has the focus afterwards.
    bool move(FocusMove direction);
    // Clicks the focused button; with none focused, places the focus first.
    // True when a button clicked.
    bool press();
    // Forgets the focus (the frame goes with it).
    void clear();
    // The pointer was used: hide the frame, keep the place.
    void hide() { shown_ = false; }
    // Puts the focus on a button (scrolling it into view) and shows the frame.
    void focus(Button& button);

    // The focused button while it can still take the focus, else null.
    Button* focused() const;
    // The focused button while the frame is shown.
    Button* shown() const { return shown_ ? focused() : nullptr; }
    bool frameShown() const { return shown_; }

    // Every button that could take the focus now, in draw order.
    std::vector<Button*> candidates() const;
    bool canFocus(const Button& button) const;

    // Once a frame: a shown focus whose button was hidden moves to the first
    // button of what is on screen now; one whose button is gone is cleared.
    void frameEnd();

private:
    Button* first() const;

    UiSystem& ui_;
    Ref<Button> focused_;
    bool shown_ = false;
};

}  // namespace rr

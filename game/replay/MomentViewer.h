#pragma once

// Who shows a rule moment chosen on the complete or fail panel: the few
// seconds around the run's Nth rule result, from above with its zone drawn
// (docs/replays.md). The program provides one as the world's service where
// it can (a window on a desktop plays it beside the game); without one the
// panel's rows only list the results.

#include <filesystem>

namespace rr {

class MomentViewer {
public:
    virtual ~MomentViewer() = default;
    // `rule` counts the run's rule results from 1.
    virtual void showMoment(const std::filesystem::path& run, int rule) = 0;
};

}  // namespace rr

#pragma once

// The run's rule results, listed on the complete and fail panels (and so at
// the end of a parking level): one row per result as the result panel showed
// it, the sign, a tick or a cross and the text, so the colour of a row is
// never the only cue. Filled each time its panel opens, from the run the
// recorder has just ended (or the replay playing). Its rows are built under
// its own object and nowhere else.

#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "game/replay/RunFile.h"

namespace rr {

class TypeRegistry;

class RunRulesList : public Component {
public:
    float rowHeight = 56.0f;  // reference units
    int32_t fontSize = 26;
    int32_t maxRows = 8;  // more results end in a "... and N more" row

    void onEnable() override;
    // The rows for these results (the panel opening calls it with the run's).
    void show(const std::vector<RunRule>& rules);
    int32_t rows() const { return rows_; }
    // Shows the moment of result `row` (from 0) through the world's
    // MomentViewer; the rows' buttons call it.
    void Watch(int row);

    static void describe(TypeBuilder<RunRulesList>& t);

private:
    void clear();
    int32_t rows_ = 0;
    bool fromRecorder_ = false;
};

// Registers the replay's components.
void registerReplayTypes(TypeRegistry& registry);

}  // namespace rr

#pragma once

// For fixtures that ask what the engine log said during a test.

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "engine/core/Log.h"

namespace rr::test {

class LogWatch {
public:
    // A log line written since the mark (the fixture's start), at `level` or
    // above, that contains every needle.
    bool logged(std::initializer_list<std::string_view> needles,
                LogLevel level = LogLevel::Debug) const {
        for (const LogLine& l : Log::get().linesSince(logMark_)) {
            if (l.level < level) continue;
            bool all = true;
            for (auto n : needles)
                if (l.text.find(n) == std::string_view::npos) all = false;
            if (all) return true;
        }
        return false;
    }

protected:
    uint64_t logMark_ = Log::get().sequence();
};

}  // namespace rr::test

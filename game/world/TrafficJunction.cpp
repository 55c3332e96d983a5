#include "game/world/TrafficJunction.h"

#include "game/world/TrafficSignals.h"

namespace rr {

namespace {

using Step = void (TrafficSignals::*)();

// Calls a head's operation; a head that is gone misses its calls but keeps
// its turn, so the other heads' timing does not shift.
void on(const Ref<TrafficSignals>& head, Step step) {
    if (TrafficSignals* h = head.get()) (h->*step)();
}

}  // namespace

void TrafficJunction::start() {
    for (const Ref<TrafficSignals>& head : signals) on(head, &TrafficSignals::RedON);
    startSequence(SignalHandler());
}

Sequence TrafficJunction::SignalHandler() {
    // A junction without heads has no cycle (and must not spin without waiting).
    while (!signals.empty()) {
        if (i_ < 0 || static_cast<size_t>(i_) >= signals.size()) i_ = 0;
        const Ref<TrafficSignals> head = signals[static_cast<size_t>(i_)];
        on(head, &TrafficSignals::RedON);
        co_await waitSeconds(kAllRedSeconds);
        on(head, &TrafficSignals::YellowON);
        co_await waitSeconds(kRedYellowSeconds);
        on(head, &TrafficSignals::RedOFF);
        co_await waitSeconds(kYellowSeconds);
        on(head, &TrafficSignals::YellowOFF);
        on(head, &TrafficSignals::GreenON);
        co_await waitSeconds(kGreenSeconds);
        on(head, &TrafficSignals::GreenOFF);
        on(head, &TrafficSignals::YellowON);
        co_await waitSeconds(kYellowSeconds);
        on(head, &TrafficSignals::YellowOFF);
        on(head, &TrafficSignals::RedON);
        i_ = static_cast<size_t>(i_) + 1 >= signals.size() ? 0 : i_ + 1;
    }
}

void TrafficJunction::TempOFF() {
    startSequence(TempOFFSequence());
}

Sequence TrafficJunction::TempOFFSequence() {
    for (const Ref<TrafficSignals>& head : signals) on(head, &TrafficSignals::PlayerCollidersFalse);
    co_await waitSeconds(kPlayerZonesOffSeconds);
    for (const Ref<TrafficSignals>& head : signals) on(head, &TrafficSignals::PlayerCollidersTRUE);
}

void TrafficJunction::describe(TypeBuilder<TrafficJunction>& t) {
    t.field("signals", &TrafficJunction::signals);
    t.op("TempOFF", &TrafficJunction::TempOFF);
}

}  // namespace rr

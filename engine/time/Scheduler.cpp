/*
 * Drives two kinds of timed work against one clock: coroutine chains, resumed by resumeDue, and
 * delayed calls, run by runDueCalls. Nothing advances by itself; the owner of the scheduler has to
 * call both. Game code run from here may start, stop or cancel work, so removal takes two steps:
 * an entry or call is first flagged, and compact erases it once no pass is walking the lists. The
 * counters running and ticking_ hold off freeing and erasing in the meantime.
 */
#include "engine/time/Scheduler.h"

#include <algorithm>

namespace rr {

namespace {
// Scaled time is summed from float steps; allow for the rounding.
constexpr double kTimeEpsilon = 1e-6;
}  // namespace

Scheduler::~Scheduler() {
    // By index: unwinding runs destructors that may still start or stop others.
    for (size_t i = 0; i < entries_.size(); ++i) destroyChain(*entries_[i]);
}

// Without an error sink the message is dropped; the failed sequence or call is handled the same
// way.
void Scheduler::report(OwnerId owner, const std::string& what) {
    if (errorSink_) errorSink_(owner, what);
}

// The deepest child is the one actually suspended on a wait; its ancestors are waiting for it to
// end.
Sequence::Handle Scheduler::leafOf(Sequence::Handle root) {
    Sequence::Handle h = root;
    while (h && h.promise().child) h = h.promise().child;
    return h;
}

// Unwinds a suspended chain innermost first: each wait throws
// SequenceStopped, so locals leave scope the ordinary way, and each frame is
// freed at its final suspend.
void Scheduler::unwind(Sequence::Handle h) {
    if (!h.done()) {
        // Must be set before the resume, because the wait reads it on waking to decide whether to
        // throw. The number of resumes is bounded, and the frame is destroyed afterwards either
        // way. An exception thrown by the body during this stays in the promise and goes
        // unreported.
        h.promise().stopping = true;
        for (int tries = 0; tries < 4 && !h.done(); ++tries) h.resume();
    }
    h.destroy();
}

void Scheduler::destroyChain(Entry& e) {
    std::vector<Sequence::Handle> chain;
    // Collected from root to leaf first, since the links are cut while the frames are being freed.
    for (Sequence::Handle h = e.root; h; h = h.promise().child) chain.push_back(h);
    ++e.running;  // unwinding runs game code (destructors): not freed under its feet
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        Sequence::Handle h = *it;
        // Cut the parent's link before the child is freed, so that leafOf cannot follow a dangling
        // handle if the unwinding code comes back into the scheduler.
        if (Sequence::Handle parent = h.promise().parent) parent.promise().child = {};
        h.promise().parent = {};
        if (h == e.root) e.root = {};
        unwind(h);
    }
    --e.running;
    e.root = {};
}

// Turns a requested duration into a target when the sequence suspends. waitSeconds(1.5) at time
// 10.0 gives a target of 11.5. Only a new child asks to be resumed at once; even a wait of zero
// seconds gives up control until a later resumeDue.
bool Scheduler::resolveWait(Sequence::Handle h) {
    auto& p = h.promise();
    switch (p.wait) {
        case Sequence::Wait::Scaled:
            p.until = clock_.time + p.seconds;
            return false;
        case Sequence::Wait::Unscaled:
            p.until = clock_.unscaledTime + p.seconds;
            return false;
        case Sequence::Wait::Frame:
            // Asked for in frame 10, the target is frame 11, so another resumeDue within frame 10
            // does not resume it.
            p.frame = clock_.frameCount + 1;
            return false;
        case Sequence::Wait::Until:
        case Sequence::Wait::None:
            return false;
        case Sequence::Wait::Child:
            return true;
    }
    return false;
}

bool Scheduler::isDue(Sequence::Handle leaf) const {
    const auto& p = leaf.promise();
    switch (p.wait) {
        case Sequence::Wait::Scaled:
            return clock_.time + kTimeEpsilon >= p.until;
        case Sequence::Wait::Unscaled:
            return clock_.unscaledTime + kTimeEpsilon >= p.until;
        case Sequence::Wait::Frame:
            return clock_.frameCount >= p.frame;
        case Sequence::Wait::Until:
            // An empty condition counts as met. The condition may throw; resumeDue catches that.
            return !p.predicate || p.predicate();
        case Sequence::Wait::None:
        case Sequence::Wait::Child:
            return true;
    }
    return true;
}

// Resumes the entry's innermost sequence and follows the chain: a finished
// child hands control back to its parent, a new child starts at once.
void Scheduler::run(Entry& e) {
    Sequence::Handle h = leafOf(e.root);
    // While this is above zero, a stop from inside the body only sets cancelled, and the frames
    // stay alive until the body has returned here.
    ++e.running;
    while (h && !e.cancelled) {
        h.resume();
        if (e.cancelled) break;
        auto& p = h.promise();
        if (h.done()) {
            if (p.error) {
                std::string what = "unknown exception";
                try {
                    std::rethrow_exception(p.error);
                } catch (const std::exception& ex) {
                    what = ex.what();
                } catch (...) {
                }
                // An exception in a nested sequence is not passed on to its parent: the whole
                // chain ends, and the parents are unwound by destroyChain below.
                report(e.owner, "sequence stopped by an exception: " + what);
                e.finished = true;
                break;
            }
            Sequence::Handle parent = p.parent;
            if (!parent) {
                e.finished = true;
                break;
            }
            // The parent goes on in this same pass, without waiting for another frame. Its link is
            // cleared before the child's frame is destroyed.
            parent.promise().child = {};
            h.destroy();
            h = parent;
            continue;
        }
        if (resolveWait(h)) {
            h = p.child;
            continue;
        }
        break;
    }
    --e.running;
    // The body has returned, so a stop that was put off can now free the chain. A sequence that
    // simply ended takes the same path.
    if ((e.cancelled || e.finished) && e.running == 0) destroyChain(e);
}

// Returns 0 for an empty sequence and for one that ended or was stopped before this call returned.
// Real ids begin at 1, so 0 does not name a sequence.
SequenceId Scheduler::start(OwnerId owner, Sequence sequence) {
    if (!sequence.valid()) return 0;
    auto entry = std::make_unique<Entry>();
    entry->id = nextId_++;
    entry->owner = owner;
    entry->root = sequence.release();
    // The entry lives on the heap, so this reference stays valid when the body starts other
    // sequences and entries_ reallocates.
    Entry& e = *entry;
    entries_.push_back(std::move(entry));
    run(e);
    if (e.finished || e.cancelled) {
        if (ticking_ == 0) compact();
        return 0;
    }
    return e.id;
}

// A sequence may stop itself: it is then only flagged, and run frees it once its body suspends or
// ends. The loop goes by index because unwinding can start sequences and grow entries_. An unknown
// or already ended id does nothing.
void Scheduler::stop(SequenceId id) {
    for (size_t i = 0; i < entries_.size(); ++i) {
        Entry* e = entries_[i].get();
        if (e->id != id || e->cancelled || e->finished) continue;
        e->cancelled = true;
        if (e->running == 0) destroyChain(*e);
    }
    if (ticking_ == 0) compact();
}

void Scheduler::stopOwner(OwnerId owner) {
    for (size_t i = 0; i < entries_.size(); ++i) {
        Entry* e = entries_[i].get();
        if (e->owner != owner || e->cancelled || e->finished) continue;
        e->cancelled = true;
        if (e->running == 0) destroyChain(*e);
    }
    if (ticking_ == 0) compact();
}

bool Scheduler::isRunning(SequenceId id) const {
    for (const auto& e : entries_)
        if (e->id == id) return !e->cancelled && !e->finished;
    return false;
}

size_t Scheduler::runningCount(OwnerId owner) const {
    size_t n = 0;
    for (const auto& e : entries_)
        if (e->owner == owner && !e->cancelled && !e->finished) ++n;
    return n;
}

size_t Scheduler::runningCount() const {
    size_t n = 0;
    for (const auto& e : entries_)
        if (!e->cancelled && !e->finished) ++n;
    return n;
}

void Scheduler::resumeDue() {
    ++ticking_;
    // Sequences started during the pass land beyond this count and wait for the next one. The list
    // cannot shrink meanwhile, because ticking_ holds compact back.
    const size_t count = entries_.size();
    for (size_t i = 0; i < count; ++i) {
        Entry& e = *entries_[i];
        // An entry that is already running is skipped, so a nested resumeDue does not resume a
        // coroutine that has not suspended yet.
        if (e.cancelled || e.finished || e.running > 0 || !e.root) continue;
        // A waitUntil condition is game code too. It counts as running, so one
        // that switches its own object off is not freed under its own feet,
        // and one that throws ends its sequence like a throwing body does.
        bool due = false, failed = true;
        std::string error = "unknown exception";
        ++e.running;
        try {
            due = isDue(leafOf(e.root));
            failed = false;
        } catch (const std::exception& ex) {
            error = ex.what();
        } catch (...) {
        }
        --e.running;
        if (e.cancelled) {
            destroyChain(e);
            continue;
        }
        if (failed) {
            report(e.owner, "sequence stopped by its wait condition: " + error);
            e.finished = true;
            destroyChain(e);
            continue;
        }
        if (due) run(e);
    }
    --ticking_;
    if (ticking_ == 0) compact();
}

// Call only with ticking_ at zero, since the passes rely on their entries staying in place. An
// entry also has to have released its frames and have no code of its own running.
void Scheduler::compact() {
    std::erase_if(entries_, [](const std::unique_ptr<Entry>& e) {
        return (e->cancelled || e->finished) && e->running == 0 && !e->root;
    });
    std::erase_if(calls_, [](const Call& c) { return c.done; });
}

void Scheduler::invoke(OwnerId owner, const CallKey& key, std::function<void()> fn, float delay,
                       float repeatRate) {
    Call c;
    c.owner = owner;
    c.key = key;
    c.fn = std::move(fn);
    // Measured in scaled time, with a negative delay treated as zero. A call made at 2.0 with
    // delay 0.5 and repeat 1.0 is due at 2.5, then 3.5. A repeat rate of zero or less means it
    // runs once.
    c.due = clock_.time + std::max(0.0f, delay);
    c.repeat = repeatRate > 0.0f ? repeatRate : -1.0;
    c.order = nextOrder_++;
    calls_.push_back(std::move(c));
}

void Scheduler::cancelInvoke(OwnerId owner, const CallKey& key) {
    for (auto& c : calls_)
        if (c.owner == owner && c.key == key) c.done = true;
    if (ticking_ == 0) compact();
}

void Scheduler::cancelInvokes(OwnerId owner) {
    for (auto& c : calls_)
        if (c.owner == owner) c.done = true;
    if (ticking_ == 0) compact();
}

// A one-shot call is marked done before it runs, so it gets false when it asks about itself; a
// repeating one gets true.
bool Scheduler::isInvoking(OwnerId owner, const CallKey& key) const {
    return std::any_of(calls_.begin(), calls_.end(),
                       [&](const Call& c) { return !c.done && c.owner == owner && c.key == key; });
}

bool Scheduler::isInvoking(OwnerId owner) const {
    return std::any_of(calls_.begin(), calls_.end(),
                       [&](const Call& c) { return !c.done && c.owner == owner; });
}

size_t Scheduler::pendingCallCount() const {
    return std::count_if(calls_.begin(), calls_.end(), [](const Call& c) { return !c.done; });
}

void Scheduler::runDueCalls() {
    struct DueCall {
        double due;
        uint64_t order;
    };
    // The due calls are noted before any runs, so one added by another call waits for the next
    // pass, even with zero delay. Equal due times run in the order they were added.
    std::vector<DueCall> due;
    for (const auto& c : calls_)
        if (!c.done && clock_.time + kTimeEpsilon >= c.due) due.push_back({c.due, c.order});
    if (due.empty()) return;
    std::sort(due.begin(), due.end(), [](const DueCall& a, const DueCall& b) {
        return a.due != b.due ? a.due < b.due : a.order < b.order;
    });
    ++ticking_;
    for (const auto& d : due) {
        // Look the call up again: an earlier call may have cancelled it, and
        // new calls may have moved the vector.
        auto it = std::find_if(calls_.begin(), calls_.end(),
                               [&](const Call& c) { return c.order == d.order; });
        if (it == calls_.end() || it->done) continue;
        std::function<void()> fn;
        OwnerId owner = it->owner;
        if (it->repeat > 0.0) {
            // The next time counts from the last due time, not from now, so lateness does not add
            // up. A call runs at most once a pass: due at 2.5 with repeat 0.1 and the clock at
            // 3.0, it moves to 2.6 and runs again next pass.
            it->due += it->repeat;
            // Copied, because the function may cancel itself or add calls that reallocate calls_
            // while it runs.
            fn = it->fn;
        } else {
            it->done = true;
            fn = std::move(it->fn);
        }
        // A throw ends only this call: the other due calls still run, and a repeating one stays
        // scheduled.
        try {
            fn();
        } catch (const std::exception& ex) {
            report(owner, std::string("delayed call threw: ") + ex.what());
        } catch (...) {
            report(owner, "delayed call threw an unknown exception");
        }
    }
    --ticking_;
    if (ticking_ == 0) compact();
}

}  // namespace rr

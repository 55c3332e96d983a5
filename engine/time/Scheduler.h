#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "engine/time/Sequence.h"
#include "engine/time/Time.h"

namespace rr {

using OwnerId = uint64_t;
using SequenceId = uint64_t;

// Identifies a delayed call by the member it runs, so it can be cancelled or
// asked about by member (cancelInvoke(&LevelScript::ReadyLevel)).
struct CallKey {
    std::type_index type = typeid(void);
    std::array<unsigned char, 32> bytes{};

    template <class M>
    static CallKey of(M member) {
        static_assert(sizeof(M) <= sizeof(bytes), "member pointer too large");
        CallKey k;
        k.type = typeid(M);
        std::memcpy(k.bytes.data(), &member, sizeof(M));
        return k;
    }
    bool operator==(const CallKey& o) const { return type == o.type && bytes == o.bytes; }
};

// Runs timed sequences and delayed calls against a clock. Owners are opaque
// ids; whoever owns the scheduler stops an owner's work when the owner goes.
class Scheduler {
public:
    using ErrorSink = std::function<void(OwnerId, const std::string&)>;

    explicit Scheduler(const Time& clock) : clock_(clock) {}
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    void setErrorSink(ErrorSink sink) { errorSink_ = std::move(sink); }

    // Runs the sequence at once up to its first wait. Returns 0 when it ended
    // without waiting.
    SequenceId start(OwnerId owner, Sequence sequence);
    void stop(SequenceId id);
    void stopOwner(OwnerId owner);
    bool isRunning(SequenceId id) const;
    size_t runningCount(OwnerId owner) const;
    size_t runningCount() const;
    // Resumes every sequence whose wait is over (those started during this
    // call wait for the next one).
    void resumeDue();

    void invoke(OwnerId owner, const CallKey& key, std::function<void()> fn, float delay,
                float repeatRate = -1.0f);
    void cancelInvoke(OwnerId owner, const CallKey& key);
    void cancelInvokes(OwnerId owner);
    bool isInvoking(OwnerId owner, const CallKey& key) const;
    bool isInvoking(OwnerId owner) const;
    size_t pendingCallCount() const;
    // Runs the delayed calls that are due, earliest first.
    void runDueCalls();

private:
    struct Entry {
        SequenceId id = 0;
        OwnerId owner = 0;
        Sequence::Handle root;
        bool cancelled = false;
        bool finished = false;
        int running = 0;
    };
    struct Call {
        OwnerId owner = 0;
        CallKey key;
        std::function<void()> fn;
        double due = 0.0;
        double repeat = -1.0;
        uint64_t order = 0;
        bool done = false;
    };

    void run(Entry& e);
    bool resolveWait(Sequence::Handle h);  // true when the leaf must be resumed at once
    bool isDue(Sequence::Handle leaf) const;
    static Sequence::Handle leafOf(Sequence::Handle root);
    void destroyChain(Entry& e);
    static void unwind(Sequence::Handle h);
    void compact();
    void report(OwnerId owner, const std::string& what);

    const Time& clock_;
    ErrorSink errorSink_;
    std::vector<std::unique_ptr<Entry>> entries_;
    std::vector<Call> calls_;
    SequenceId nextId_ = 1;
    uint64_t nextOrder_ = 1;
    int ticking_ = 0;
};

}  // namespace rr

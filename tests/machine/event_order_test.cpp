// The order in which the machine runs its events: by time, then in the order
// they were scheduled; cancelled ones never; those scheduled from inside an
// event where their time puts them. Devices rely on it for the order of
// frames, ticks and timeouts that fall on one instant.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sim/processor/machine.h"

using namespace sim;

namespace {

using Log = std::vector<std::string>;

// Drives the clock one processor clock per hal call, as a program's loop would.
void advance_to(Machine& m, Time t) {
    while (m.now() < t) m.spend(1);
}

struct Fixture {
    Machine m{40000000};  // 25 ns a clock
    Log log;
    // An event that logs its name and the time it sees, then does `then`.
    Machine::EventId at(Time us, const std::string& name, std::function<void()> then = {}) {
        return m.schedule(us * kUs, [this, name, then] {
            log.push_back(name + "@" + std::to_string(m.now() / kUs));
            if (then) then();
        });
    }
};

struct OrderCase {
    const char* name;
    std::function<void(Fixture&)> run;
    Log expected;
};

const OrderCase kOrderCases[] = {
    {"events at one instant run in the order scheduled",
     [](Fixture& f) {
         f.at(10, "a");
         f.at(10, "b");
         f.at(10, "c");
         f.at(5, "early");
         advance_to(f.m, 20 * kUs);
     },
     {"early@5", "a@10", "b@10", "c@10"}},
    {"a cancelled event never runs, also when it was the next one due",
     [](Fixture& f) {
         Machine::EventId first = f.at(5, "first");
         f.at(10, "a");
         Machine::EventId b = f.at(10, "b");
         f.at(20, "c");
         f.m.cancel(b);
         f.m.cancel(first);
         advance_to(f.m, 30 * kUs);
     },
     {"a@10", "c@20"}},
    {"an event scheduled from inside an event, earlier than the next one, runs first",
     [](Fixture& f) {
         f.at(10, "a", [&f] { f.at(15, "inner"); });
         f.at(20, "b");
         advance_to(f.m, 30 * kUs);
     },
     {"a@10", "inner@15", "b@20"}},
    {"an event scheduled from inside an event at the same instant runs after those already due",
     [](Fixture& f) {
         f.at(10, "a", [&f] { f.at(10, "inner"); });
         f.at(10, "b");
         advance_to(f.m, 30 * kUs);
     },
     {"a@10", "b@10", "inner@10"}},
    {"an event that cancels a later one, or one due at its own instant, stops it",
     [](Fixture& f) {
         Machine::EventId same = 0, later = 0;
         f.at(10, "a", [&] {
             f.m.cancel(same);
             f.m.cancel(later);
         });
         same = f.at(10, "same");
         later = f.at(20, "later");
         f.at(30, "c");
         advance_to(f.m, 40 * kUs);
     },
     {"a@10", "c@30"}},
    {"a long step runs every event due in it at its own time, then the clock is where the step ends",
     [](Fixture& f) {
         f.at(3, "a");
         f.at(1, "b");
         f.at(2, "c");
         f.m.spend(400);  // 10 us in one call
         f.log.push_back("end@" + std::to_string(f.m.now() / kUs));
     },
     {"b@1", "c@2", "a@3", "end@10"}},
    {"an event due after the step ends waits for the next step",
     [](Fixture& f) {
         f.at(10, "a");
         f.m.spend(399);
         f.log.push_back("step");
         f.m.spend(1);
     },
     {"step", "a@10"}},
    {"the next of a chain, scheduled from inside its event, comes after what was due at that instant before",
     [](Fixture& f) {
         struct Chain {
             static void arm(Fixture& f, Time us, int left) {
                 f.at(us, "tick", [&f, us, left] {
                     if (left > 1) arm(f, us + 1000, left - 1);
                 });
             }
         };
         Chain::arm(f, 1000, 3);
         f.at(2000, "other");
         advance_to(f.m, 5 * kMs);
     },
     {"tick@1000", "other@2000", "tick@2000", "tick@3000"}},
    {"cancelling an event that has run, or id 0, leaves the events scheduled after it alone",
     [](Fixture& f) {
         Machine::EventId done = f.at(10, "a");
         advance_to(f.m, 20 * kUs);
         f.at(30, "b");
         f.at(30, "c");
         f.m.cancel(done);
         f.m.cancel(0);
         advance_to(f.m, 40 * kUs);
     },
     {"a@10", "b@30", "c@30"}},
    {"cancelling an event that has run, before the next are scheduled, loses none of them",
     [](Fixture& f) {
         Machine::EventId done = f.at(1, "a");
         advance_to(f.m, 2 * kUs);
         f.m.cancel(done);  // its slot was given back when it ran
         f.at(3, "b");
         f.at(4, "c");
         advance_to(f.m, 5 * kUs);
     },
     {"a@1", "b@3", "c@4"}},
    {"an event that waits inside itself runs the events due meanwhile, then the rest follow",
     [](Fixture& f) {
         f.at(10, "a", [&f] {
             f.m.run_until(30 * kUs);
             f.log.push_back("a-back@" + std::to_string(f.m.now() / kUs));
         });
         f.at(20, "b");
         f.at(40, "c");
         advance_to(f.m, 50 * kUs);
     },
     {"a@10", "b@20", "a-back@30", "c@40"}},
    {"an event scheduled for the present runs at the next hal call",
     [](Fixture& f) {
         advance_to(f.m, 10 * kUs);
         f.at(10, "now");
         f.log.push_back("scheduled");
         f.m.spend(1);
     },
     {"scheduled", "now@10"}},
};

TEST(EventOrder, CasesRunInTimeThenScheduleOrder) {
    for (const OrderCase& c : kOrderCases) {
        Fixture f;
        c.run(f);
        EXPECT_EQ(f.log, c.expected) << c.name;
    }
}

// Many events over few instants, with some cancelled, against a stable sort:
// catches a queue that loses or reorders entries once it has to grow or rebalance.
TEST(EventOrder, ManyEventsOnFewInstantsRunInTimeThenScheduleOrder) {
    Machine m;
    std::vector<int> ran;
    struct Planned {
        Time at;
        int n;
        bool cancelled;
    };
    std::vector<Planned> planned;
    std::vector<Machine::EventId> ids;
    uint32_t seed = 12345;
    for (int n = 0; n < 2000; ++n) {
        seed = seed * 1103515245u + 12345u;
        Time at = Time((seed >> 16) % 37 + 1) * kUs;
        planned.push_back({at, n, false});
        ids.push_back(m.schedule(at, [&ran, n] { ran.push_back(n); }));
    }
    for (int n = 0; n < 2000; n += 7) {
        m.cancel(ids[size_t(n)]);
        planned[size_t(n)].cancelled = true;
    }
    advance_to(m, 40 * kUs);
    std::stable_sort(planned.begin(), planned.end(), [](const Planned& a, const Planned& b) { return a.at < b.at; });
    std::vector<int> expected;
    for (const Planned& p : planned)
        if (!p.cancelled) expected.push_back(p.n);
    EXPECT_EQ(ran, expected);
}

// What an event holds (a device's frame, a shared buffer) is let go when it
// has run, when it is cancelled, and with the machine when it never ran; a
// large one works as well as a small one.
TEST(EventOrder, EventCallablesAreReleasedWhenRunCancelledOrLeftPending) {
    auto held = std::make_shared<int>(0);
    std::array<uint64_t, 32> big{};
    big[31] = 7;
    {
        Machine m;
        m.schedule(1 * kUs, [held, big] { *held += int(big[31]); });
        Machine::EventId c = m.schedule(2 * kUs, [held] { *held += 100; });
        m.schedule(1 * kMs, [held] { *held += 1000; });
        EXPECT_EQ(held.use_count(), 4);
        m.cancel(c);
        EXPECT_EQ(held.use_count(), 3) << "a cancelled event keeps what it holds";
        advance_to(m, 10 * kUs);
        EXPECT_EQ(*held, 7);
        EXPECT_EQ(held.use_count(), 2) << "an event that ran keeps what it holds";
    }
    EXPECT_EQ(held.use_count(), 1) << "a machine gone keeps what its pending events hold";
}

}  // namespace

/*
 * Keeps each callable in a reusable slot while the heap orders only times and ids. The id ties the
 * two together: an entry whose slot no longer carries its id is dropped when it is popped.
 */
#include "sim/processor/event_queue.h"

#include <algorithm>

namespace sim {

EventQueue::Id EventQueue::push(Time at, EventFn&& fn) {
    uint32_t slot;
    if (!free_.empty()) {
        slot = free_.back();
        free_.pop_back();
    } else {
        slot = uint32_t(slots_.size());
        slots_.emplace_back();
    }
    // The count starts at 1, so the first id is 0x1000000 and 0 is left to mean no event.
    Id id = next_seq_++ << kSlotBits | slot;
    slots_[slot].id = id;
    slots_[slot].fn = std::move(fn);
    heap_.push_back({at, id});
    std::push_heap(heap_.begin(), heap_.end(), later);
    return id;
}

void EventQueue::cancel(Id id) {
    Id slot = id & kSlotMask;
    if (id == 0 || slot >= slots_.size() || slots_[slot].id != id) return;
    // Its heap entry stays until its time and is passed over then.
    slots_[slot].id = 0;
    // Whatever the callable owns is released now, not when its time comes.
    slots_[slot].fn.reset();
    free_.push_back(uint32_t(slot));
}

bool EventQueue::pop_due(Time t, Time* at, EventFn* fn) {
    while (!heap_.empty() && heap_.front().at <= t) {
        Entry e = heap_.front();
        std::pop_heap(heap_.begin(), heap_.end(), later);
        heap_.pop_back();
        Slot& s = slots_[e.id & kSlotMask];
        if (s.id != e.id) continue;  // cancelled
        *at = e.at;
        *fn = std::move(s.fn);
        // Freed before the caller runs the callable, so an event that cancels its own id does
        // nothing.
        s.id = 0;
        free_.push_back(uint32_t(e.id & kSlotMask));
        return true;
    }
    return false;
}

}  // namespace sim

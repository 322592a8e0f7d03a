// The machine's pending events: a heap ordered by time, then by the order
// they were scheduled, over a pool of fixed slots. A small callable lives in
// its slot, so scheduling a frame or a tick allocates nothing once the pool
// has grown to the machine's working set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace sim {

using Time = uint64_t;  // picoseconds of virtual time

// A callable kept in place when it is small and trivially copyable (a device
// pointer and a frame, say), else on the heap. Either way its bytes move with memcpy.
class EventFn {
public:
    EventFn() = default;
    template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, EventFn>>>
    explicit EventFn(F&& f) {
        using T = std::decay_t<F>;
        if constexpr (std::is_same_v<T, std::function<void()>>)
            if (!f) return;
        if constexpr (sizeof(T) <= kInline && alignof(T) <= kAlign && std::is_trivially_copyable_v<T>) {
            ::new (static_cast<void*>(buf_)) T(std::forward<F>(f));
            call_ = [](void* p) { (*static_cast<T*>(p))(); };
        } else {
            T* heap = new T(std::forward<F>(f));
            std::memcpy(buf_, &heap, sizeof heap);
            call_ = [](void* p) { (**static_cast<T**>(p))(); };
            destroy_ = [](void* p) { delete *static_cast<T**>(p); };
        }
    }
    EventFn(EventFn&& o) noexcept { take(o); }
    EventFn& operator=(EventFn&& o) noexcept {
        if (this != &o) {
            reset();
            take(o);
        }
        return *this;
    }
    EventFn(const EventFn&) = delete;
    EventFn& operator=(const EventFn&) = delete;
    ~EventFn() { reset(); }

    explicit operator bool() const { return call_ != nullptr; }
    void operator()() { call_(buf_); }
    void reset() {
        if (destroy_) destroy_(buf_);
        call_ = nullptr;
        destroy_ = nullptr;
    }

private:
    static constexpr size_t kInline = 40;
    static constexpr size_t kAlign = 8;
    void take(EventFn& o) {
        std::memcpy(buf_, o.buf_, sizeof buf_);
        call_ = o.call_;
        destroy_ = o.destroy_;
        o.call_ = nullptr;
        o.destroy_ = nullptr;
    }
    alignas(kAlign) unsigned char buf_[kInline];
    void (*call_)(void*) = nullptr;
    void (*destroy_)(void*) = nullptr;
};

class EventQueue {
public:
    // An id names one scheduling: the slot in its low bits, a count that only
    // grows above them, so a stale id never matches the slot's next event and
    // ids compare in the order events were scheduled.
    using Id = uint64_t;

    Id push(Time at, EventFn&& fn);
    void cancel(Id id);
    // The earliest entry's time (a cancelled one may still stand there), or ~0.
    Time next_time() const { return heap_.empty() ? ~Time(0) : heap_.front().at; }
    // Takes the earliest live event due at or before t.
    bool pop_due(Time t, Time* at, EventFn* fn);

private:
    static constexpr int kSlotBits = 24;
    static constexpr Id kSlotMask = (Id(1) << kSlotBits) - 1;
    struct Entry {
        Time at;
        Id id;
    };
    struct Slot {
        Id id = 0;  // 0 while free
        EventFn fn;
    };
    // The heap's order: std's heap keeps the greatest first, so the latest compares least.
    static bool later(const Entry& a, const Entry& b) { return a.at != b.at ? a.at > b.at : a.id > b.id; }

    std::vector<Entry> heap_;
    std::vector<Slot> slots_;
    std::vector<uint32_t> free_;
    Id next_seq_ = 1;
};

}  // namespace sim

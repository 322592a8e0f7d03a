// A byte ring in far memory over a port's own globals: its block, its size
// and its two indexes, so that every serial port keeps its published names.
// A ring of N bytes holds N - 1. The filler writes only the write index and
// the taker only the read index, each as one 16-bit store of the wrapped
// value, so the two sides may run at once without a lock. The drivers reach
// the indexes through these calls alone.
#pragma once

#include <cstdint>

#include "hal/hal.h"

struct FarRing {
    FarPtr& data;  // the block; null while the ring does not exist
    const volatile int16_t& size;
    volatile int16_t& read;   // the taker's index
    volatile int16_t& write;  // the filler's index
};

// The index after idx, 0 at the end of the ring.
int16_t RingNext(int16_t idx, int16_t size);
// Whether nothing waits, and the room left (0 for a ring that does not exist).
bool RingEmpty(const FarRing& r);
int RingFree(const FarRing& r);
// One byte in (0, or -1 when full) and one byte out (0..255, or -1 when empty).
int RingPut(const FarRing& r, uint8_t byte);
int RingGet(const FarRing& r);
// Block copies of at most two runs, each index stored once: the number of bytes moved.
int RingWrite(const FarRing& r, const uint8_t* src, int n);
int RingRead(const FarRing& r, char* dst, int n);

// Takes one run of the waiting bytes, from the read index up to the write
// index or the end of the block and at most max, handing each to put(byte) as
// it is read; then stores the read index once. The number of bytes taken.
template <class Put>
int RingTakeRun(const FarRing& r, int max, Put put) {
    if (r.data.is_null()) return 0;
    int16_t read = r.read, write = r.write;
    if (read == write) return 0;
    int run = write > read ? write - read : r.size - read;
    if (run > max) run = max;
    if (run <= 0) return 0;
    for (int i = 0; i < run; ++i) put(hal_peekb(r.data + (read + i)));
    int rd = read + run;
    r.read = int16_t(rd >= r.size ? 0 : rd);
    return run;
}

// Empties the ring: both indexes 0. Only while the other side cannot run
// (interrupts off, or the port not taking them): it is the one store of an
// index that is not the caller's own.
void RingClear(const FarRing& r);

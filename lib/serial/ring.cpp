#include "lib/serial/ring.h"

int16_t RingNext(int16_t idx, int16_t size) {
    int16_t next = int16_t(idx + 1);
    return next >= size ? int16_t(0) : next;
}

bool RingEmpty(const FarRing& r) { return r.read == r.write; }

void RingClear(const FarRing& r) {
    r.read = 0;
    r.write = 0;
}

int RingFree(const FarRing& r) {
    if (r.data.is_null()) return 0;
    int f = r.read - r.write - 1;
    return f < 0 ? f + r.size : f;
}

int RingPut(const FarRing& r, uint8_t byte) {
    if (r.data.is_null()) return -1;
    int16_t write = r.write;
    int16_t next = RingNext(write, r.size);
    if (next == r.read) return -1;
    hal_pokeb(r.data + write, byte);
    r.write = next;  // the byte is in place before the other side can see it
    return 0;
}

int RingGet(const FarRing& r) {
    if (r.data.is_null()) return -1;
    int16_t read = r.read;
    if (read == r.write) return -1;
    int byte = hal_peekb(r.data + read);
    r.read = RingNext(read, r.size);
    return byte;
}

int RingWrite(const FarRing& r, const uint8_t* src, int n) {
    if (!src || n <= 0 || r.data.is_null()) return 0;
    int size = r.size;
    int16_t write = r.write, read = r.read;
    // The first run ends at the read index or at the end of the block, one byte short of a full ring.
    int room = write < read ? read - write - 1 : size - write - (read == 0 ? 1 : 0);
    int first = room < n ? room : n;
    if (first <= 0) return 0;
    for (int i = 0; i < first; ++i) hal_pokeb(r.data + (write + i), src[i]);
    int w = write + first;
    int second = 0;
    if (w >= size) {
        second = n - first < read - 1 ? n - first : read - 1;
        if (second < 0) second = 0;
        for (int i = 0; i < second; ++i) hal_pokeb(r.data + i, src[first + i]);
        w = second;
    }
    r.write = int16_t(w);
    return first + second;
}

int RingRead(const FarRing& r, char* dst, int n) {
    if (!dst || n <= 0 || r.data.is_null()) return 0;
    int16_t read = r.read, write = r.write;
    if (read == write) return 0;
    int size = r.size;
    int first = write > read ? write - read : size - read;
    if (first > n) first = n;
    for (int i = 0; i < first; ++i) dst[i] = char(hal_peekb(r.data + (read + i)));
    int rd = read + first;
    int second = 0;
    if (rd >= size) {
        second = n - first < write ? n - first : write;
        for (int i = 0; i < second; ++i) dst[first + i] = char(hal_peekb(r.data + i));
        rd = second;
    }
    r.read = int16_t(rd);
    return first + second;
}

/*
 * Moves data for two independent channels, one byte or word per scheduled event. Control writes
 * and request changes both end in kick, which schedules an event if the channel may run. That
 * event calls transfer and then kick again, so a channel keeps itself going until its start bit or
 * the request it needs is gone.
 */
#include "sim/processor/dma.h"

#include "sim/processor/pic.h"

namespace sim {

namespace {
constexpr uint32_t kTransferClocks = 8;  // two bus cycles
}

Dma::Dma(Machine& m) : m_(m) {
    m.map_io(kBase0, kBase0 + 0x0B, this);
    m.map_io(kBase1, kBase1 + 0x0B, this);
    reset();
    m.on_reset([this] { reset(); });
}

void Dma::reset() {
    for (Channel& c : ch_) {
        // Cancelled first, because the assignment below wipes the id and the old event could then
        // no longer be called off.
        if (c.pending) m_.cancel(c.pending);
        bool req = c.request;
        c = Channel{};
        c.request = req;  // the device's line is not the channel's
    }
}

uint16_t Dma::io_read(uint16_t port, bool word) {
    const Channel& c = ch_[port >= kBase1 ? 1 : 0];
    uint16_t v = 0;
    switch (port & 0x0E) {
        case 0x0:
            v = uint16_t(c.src);
            break;
        case 0x2:
            v = uint16_t((c.src >> 16) & 0xF);
            break;
        case 0x4:
            v = uint16_t(c.dst);
            break;
        case 0x6:
            v = uint16_t((c.dst >> 16) & 0xF);
            break;
        case 0x8:
            v = c.count;
            break;
        case 0xA:
            v = c.control;
            break;
    }
    if (!word && (port & 1)) v >>= 8;
    return v;
}

void Dma::io_write(uint16_t port, uint16_t value, bool word) {
    int n = port >= kBase1 ? 1 : 0;
    Channel& c = ch_[size_t(n)];
    // Folds a byte write into the old word: 0x56 at the odd port turns 0x1234 into 0x5634.
    auto merge = [&](uint16_t old) {
        if (word) return value;
        return (port & 1) ? uint16_t((old & 0x00FF) | (value << 8)) : uint16_t((old & 0xFF00) | (value & 0xFF));
    };
    switch (port & 0x0E) {
        case 0x0:
            c.src = (c.src & 0xF0000) | merge(uint16_t(c.src));
            break;
        case 0x2:
            c.src = (c.src & 0xFFFF) | (uint32_t(merge(uint16_t(c.src >> 16)) & 0xF) << 16);
            break;
        case 0x4:
            c.dst = (c.dst & 0xF0000) | merge(uint16_t(c.dst));
            break;
        case 0x6:
            c.dst = (c.dst & 0xFFFF) | (uint32_t(merge(uint16_t(c.dst >> 16)) & 0xF) << 16);
            break;
        case 0x8:
            c.count = merge(c.count);
            break;
        case 0xA: {
            uint16_t v = merge(c.control);
            // The start bit is taken only with the change bit; the change bit itself is not kept.
            uint16_t start = (v & kChange) ? (v & kStart) : (c.control & kStart);
            // With start set, writing 0x0000 leaves the channel started, 0x0004 stops it, and
            // 0x0006 starts it again.
            c.control = uint16_t((v & ~(kChange | kStart)) | start);
            kick(n);
            break;
        }
    }
}

bool Dma::running(int n) const {
    const Channel& c = ch_[size_t(n)];
    if (!(c.control & kStart)) return false;
    // Without synchronisation the start bit alone is enough; either kind of synchronisation also
    // needs the request line active.
    return (c.control & kSyncMask) == 0 || c.request;
}

void Dma::set_request(int n, bool active) {
    ch_[size_t(n)].request = active;
    kick(n);
}

void Dma::kick(int n) {
    Channel& c = ch_[size_t(n)];
    // At most one event per channel is outstanding, so repeated kicks don't speed it up.
    if (c.pending || !running(n)) return;
    c.pending = m_.schedule_in(kTransferClocks * m_.clock_period(), [this, n] {
        // Cleared before the transfer, or the kick below would return early and the channel would
        // stall after one unit.
        ch_[size_t(n)].pending = 0;
        // The start bit or the request may have gone since the event was scheduled, so both are
        // tested again.
        if (running(n)) transfer(n);
        kick(n);
    });
}

void Dma::transfer(int n) {
    Channel& c = ch_[size_t(n)];
    bool word = c.control & kWord;
    uint16_t v;
    if (c.control & kSrcMem)
        v = word ? m_.raw_read16(c.src) : m_.raw_read(c.src);
    else
        v = m_.io_read(uint16_t(c.src), word);
    if (c.control & kDestMem) {
        if (word)
            m_.raw_write16(c.dst, v);
        else
            m_.raw_write(c.dst, uint8_t(v));
    } else {
        m_.io_write(uint16_t(c.dst), v, word);
    }
    uint32_t step = word ? 2 : 1;
    // Pointers wrap at 20 bits, so 0xFFFFF plus 1 is 0. With both the increment and decrement bits
    // set, the two steps cancel out and the pointer stays put.
    if (c.control & kSrcInc) c.src = (c.src + step) & 0xFFFFF;
    if (c.control & kSrcDec) c.src = (c.src - step) & 0xFFFFF;
    if (c.control & kDestInc) c.dst = (c.dst + step) & 0xFFFFF;
    if (c.control & kDestDec) c.dst = (c.dst - step) & 0xFFFFF;
    ++c.transfers;
    // Counts down even without terminate on count. A starting count of 0 wraps to 0xFFFF first, so
    // it gives 65536 transfers before the channel stops.
    c.count = uint16_t(c.count - 1);
    if ((c.control & kTermCount) && c.count == 0) {
        // With start cleared, the kick that follows this transfer schedules nothing.
        c.control &= ~kStart;
        if (c.control & kInt) {
            Irq irq = n == 0 ? Irq::Dma0 : Irq::Dma1;
            // A pulse: the line isn't left raised after the channel has stopped.
            m_.pic().set_line(irq, true);
            m_.pic().set_line(irq, false);
        }
    }
}

}  // namespace sim

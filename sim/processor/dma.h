// The processor's two DMA channels (registers 0xFFC0.. and 0xFFD0..): 20-bit
// source and destination pointers in memory or I/O space, a transfer count and
// the control word (pointer direction and step, terminate on count, interrupt,
// synchronisation, byte or word, start with its change bit). A synchronised
// channel moves one unit per request of its device; at terminal count it stops
// and raises its interrupt (0xFF34 / 0xFF36, vectors 0x0A / 0x0B).
#pragma once

#include <array>
#include <cstdint>

#include "sim/processor/machine.h"

namespace sim {

class Dma : public IoDevice {
public:
    static constexpr uint16_t kBase0 = 0xFFC0;
    static constexpr uint16_t kBase1 = 0xFFD0;
    // Control word bits.
    static constexpr uint16_t kDestMem = 0x8000;
    static constexpr uint16_t kDestDec = 0x4000;
    static constexpr uint16_t kDestInc = 0x2000;
    static constexpr uint16_t kSrcMem = 0x1000;
    static constexpr uint16_t kSrcDec = 0x0800;
    static constexpr uint16_t kSrcInc = 0x0400;
    static constexpr uint16_t kTermCount = 0x0200;
    static constexpr uint16_t kInt = 0x0100;
    static constexpr uint16_t kSyncMask = 0x00C0;  // 00 none, 01 source, 10 destination
    static constexpr uint16_t kChange = 0x0004;
    static constexpr uint16_t kStart = 0x0002;
    static constexpr uint16_t kWord = 0x0001;

    explicit Dma(Machine& m);
    void reset();

    uint16_t io_read(uint16_t port, bool word) override;
    void io_write(uint16_t port, uint16_t value, bool word) override;

    // A device's request line to channel ch.
    void set_request(int ch, bool active);

    // For tests.
    uint32_t source(int ch) const { return ch_[size_t(ch)].src; }
    uint32_t destination(int ch) const { return ch_[size_t(ch)].dst; }
    uint16_t count(int ch) const { return ch_[size_t(ch)].count; }
    uint16_t control(int ch) const { return ch_[size_t(ch)].control; }
    uint64_t transfers(int ch) const { return ch_[size_t(ch)].transfers; }

private:
    struct Channel {
        uint32_t src = 0, dst = 0;
        uint16_t count = 0, control = 0;
        bool request = false;
        Machine::EventId pending = 0;
        uint64_t transfers = 0;
    };
    void kick(int ch);
    void transfer(int ch);
    bool running(int ch) const;

    Machine& m_;
    std::array<Channel, 2> ch_{};
};

}  // namespace sim

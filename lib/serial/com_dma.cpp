// Receive DMA of COM1 and COM2: one implementation over the port's state; the
// numbered calls are its entry points.
#include "lib/serial/com_dma.h"

#include "lib/core/errors.h"
#include "lib/core/system.h"
#include "lib/serial/com12.h"

DmaPortState DmaPorts[2];
uint32_t& DmaDestAddr_1 = DmaPorts[0].DmaDestAddr;
uint16_t& DmaCount_1 = DmaPorts[0].DmaCount;
int16_t& DmaPosSnap_1 = DmaPorts[0].DmaPosSnap;
int16_t& DmaWrapSnap_1 = DmaPorts[0].DmaWrapSnap;
uint32_t& DmaDestAddr_2 = DmaPorts[1].DmaDestAddr;
uint16_t& DmaCount_2 = DmaPorts[1].DmaCount;
int16_t& DmaPosSnap_2 = DmaPorts[1].DmaPosSnap;
int16_t& DmaWrapSnap_2 = DmaPorts[1].DmaWrapSnap;

void ComDmaResetModuleData() { DmaPorts[0] = DmaPorts[1] = DmaPortState{}; }

namespace {

constexpr uint16_t kEoi = 0xFF22;
// The channel's registers, from its base.
constexpr uint16_t kSrcLow = 0x0, kSrcHigh = 0x2, kDestLow = 0x4, kDestHigh = 0x6, kCount = 0x8, kControl = 0xA;
// The serial control register's DMA selection (bits 13-15) and COM1's hardware flow control bit.
constexpr uint16_t kKeepNotDma = 0x1DFF;
// PIO mode and direction registers of pins 16-31: PIO20 (RTS) a program output, PIO21 (CTS) the port's.
constexpr uint16_t kPioMode16 = 0xFF76, kPioDir16 = 0xFF78;
constexpr uint16_t kPio20 = 0x0010, kPio21 = 0x0020;
constexpr uint16_t kDmaControl = 0xA366;  // memory dest incremented, I/O source fixed, bytes, source
                                          // synchronised, terminal count with interrupt, high priority, start

struct DmaPort {
    int n;
    uint16_t regs;    // the channel's registers: source low at +0 .. control at +0x0A
    uint16_t intctl;  // the channel's interrupt control register
    uint8_t vector;
    uint16_t rx;          // the port's receive data register
    uint16_t ser_ctl;     // the port's control register
    uint16_t dma_select;  // control bits 13-15 that send receive requests to this channel
    ComPortState& s;
    DmaPortState& d;
    IsrFn isr;
    int (*install)(uint32_t, int, int, int);
};

DmaPort dma1{.n = 1,
             .regs = 0xFFC0,
             .intctl = 0xFF34,
             .vector = 0x0A,
             .rx = 0xFF86,
             .ser_ctl = 0xFF80,
             .dma_select = 0x8000,
             .s = ComPorts[0],
             .d = DmaPorts[0],
             .isr = Dma_Isr_1,
             .install = InstallCom_1};
DmaPort dma2{.n = 2,
             .regs = 0xFFD0,
             .intctl = 0xFF36,
             .vector = 0x0B,
             .rx = 0xFF16,
             .ser_ctl = 0xFF10,
             .dma_select = 0xA000,
             .s = ComPorts[1],
             .d = DmaPorts[1],
             .isr = Dma_Isr_2,
             .install = InstallCom_2};

void set_dma_control(DmaPort& p) {
    hal_outw(p.ser_ctl, uint16_t((hal_inw(p.ser_ctl) & kKeepNotDma) | p.dma_select));
    if (p.n == 1) {
        // RTS (PIO20) under program control, CTS (PIO21) in its normal function.
        hal_outw(kPioMode16, uint16_t((hal_inw(kPioMode16) | kPio20) & ~kPio21));
        hal_outw(kPioDir16, uint16_t(hal_inw(kPioDir16) & ~(kPio20 | kPio21)));
    }
}

void start_dma(DmaPort& p, FarPtr buffer, uint16_t count) {
    p.d.DmaDestAddr = uint32_t(buffer.seg) * 16 + buffer.off;
    hal_outw(uint16_t(p.regs + kDestHigh), uint16_t(p.d.DmaDestAddr >> 16));
    hal_outw(uint16_t(p.regs + kDestLow), uint16_t(p.d.DmaDestAddr));
    hal_outw(uint16_t(p.regs + kSrcHigh), 0);
    hal_outw(uint16_t(p.regs + kSrcLow), p.rx);
    p.d.DmaCount = count;
    hal_outw(uint16_t(p.regs + kCount), count);
    hal_outw(uint16_t(p.regs + kControl), kDmaControl);
}

void reload_dma(DmaPort& p) {
    hal_outw(uint16_t(p.regs + kDestHigh), uint16_t(p.d.DmaDestAddr >> 16));
    hal_outw(uint16_t(p.regs + kDestLow), uint16_t(p.d.DmaDestAddr));
    hal_outw(uint16_t(p.regs + kCount), p.d.DmaCount);
    hal_outw(uint16_t(p.regs + kControl), kDmaControl);
}

int install_dma(DmaPort& p, uint32_t baud, int data, int parity, int stop) {
    int r = p.install(baud, data, parity, stop);
    if (r) return r;
    hal_disable();
    p.s.OldVectDma = GetIntVect(p.vector);
    SetIntVect(p.vector, hal_isr_address(p.isr));
    hal_outw(p.intctl, 0);
    set_dma_control(p);
    start_dma(p, p.s.InKelmBuf, uint16_t(p.s.InBufSize));
    // Set before interrupts come back, so that the port's handler leaves every byte to the channel.
    p.s.UseDMA = 1;
    p.s.DmaWrapCnt = 0;
    p.s.DmaReadIdx = 0;
    hal_enable();
    return 0;
}

void dma_isr(DmaPort& p) {
    reload_dma(p);
    p.s.DmaWrapCnt = int16_t(p.s.DmaWrapCnt + 1);
    hal_outw(kEoi, p.vector);
}

void get_position(DmaPort& p) {
    uint16_t f = hal_save_disable();
    uint16_t left = hal_inw(uint16_t(p.regs + kCount));
    p.d.DmaPosSnap = int16_t(p.s.InBufSize - int16_t(left));
    p.d.DmaWrapSnap = p.s.DmaWrapCnt;
    if (left == 0) {
        // At terminal count with the restart still to come the channel writes next at the
        // start of its next lap: an index past the buffer would be read from, or kept for ever.
        p.d.DmaPosSnap = 0;
        p.d.DmaWrapSnap = int16_t(p.d.DmaWrapSnap + 1);
    }
    hal_restore(f);
}

bool open(const DmaPort& p) { return p.s.UseDMA && !p.s.InKelmBuf.is_null(); }

// The read index passes the end of the buffer: a lap is caught up.
void step_read_index(DmaPort& p, int count) {
    int idx = p.s.DmaReadIdx + count;
    if (idx >= p.s.InBufSize) {
        idx = 0;
        p.s.DmaWrapCnt = int16_t(p.s.DmaWrapCnt - 1);
    }
    p.s.DmaReadIdx = int16_t(idx);
}

int read_block(DmaPort& p, char* buf, int n) {
    if (n <= 0 || !buf || !open(p)) return 0;
    get_position(p);
    int pos = p.d.DmaPosSnap;
    int count;
    if (p.d.DmaWrapSnap != 0) {
        if (pos > p.s.DmaReadIdx) p.s.DmaReadIdx = int16_t(pos);  // older bytes were written over
        count = p.s.InBufSize - p.s.DmaReadIdx;
    } else {
        if (p.s.DmaReadIdx == pos) return 0;
        count = pos - p.s.DmaReadIdx;
    }
    if (count > n) count = n;
    if (count <= 0) return 0;
    int start = p.s.DmaReadIdx;
    for (int i = 0; i < count; ++i) {
        uint8_t b = hal_peekb(p.s.InKelmBuf + (start + i));
        buf[i] = char(p.s.ComData7 ? (b & 0x7F) : b);
    }
    step_read_index(p, count);
    return count;
}

int data_size(DmaPort& p) {
    if (!open(p)) return 0;
    get_position(p);
    int pos = p.d.DmaPosSnap;
    bool lap = p.d.DmaWrapSnap != 0;
    if (lap && pos > p.s.DmaReadIdx) {
        // The overwritten bytes and the one at the write position are given up.
        int idx = pos + 1;
        if (idx >= p.s.InBufSize) {
            idx = 0;
            p.s.DmaWrapCnt = int16_t(p.s.DmaWrapCnt - 1);
            lap = false;
        }
        p.s.DmaReadIdx = int16_t(idx);
    }
    if (pos > p.s.DmaReadIdx) return pos - p.s.DmaReadIdx;
    if (pos < p.s.DmaReadIdx) return pos - p.s.DmaReadIdx + p.s.InBufSize;
    // Equal positions with a lap pending: a whole buffer has come since the last read.
    return lap ? p.s.InBufSize : 0;
}

int read_byte(DmaPort& p) {
    if (!open(p)) return kErrNoData;
    get_position(p);
    int pos = p.d.DmaPosSnap;
    if (p.d.DmaWrapSnap != 0) {
        if (pos > p.s.DmaReadIdx) p.s.DmaReadIdx = int16_t(pos);
    } else if (p.s.DmaReadIdx == pos) {
        return kErrNoData;
    }
    uint8_t b = hal_peekb(p.s.InKelmBuf + p.s.DmaReadIdx);
    step_read_index(p, 1);
    return p.s.ComData7 ? (b & 0x7F) : b;
}

int clear(DmaPort& p) {
    uint16_t f = hal_save_disable();
    if (open(p)) reload_dma(p);
    p.s.DmaReadIdx = 0;
    p.s.DmaWrapCnt = 0;
    hal_restore(f);
    p.s.err = 0;
    return 0;
}

}  // namespace

int InstallCom_DMA_1(uint32_t baud, int data, int parity, int stop) {
    return install_dma(dma1, baud, data, parity, stop);
}
int InstallCom_DMA_2(uint32_t baud, int data, int parity, int stop) {
    return install_dma(dma2, baud, data, parity, stop);
}
int ReadComn_DMA_1(char* buf, int n) { return read_block(dma1, buf, n); }
int ReadComn_DMA_2(char* buf, int n) { return read_block(dma2, buf, n); }
int DataSizeInCom_DMA_1() { return data_size(dma1); }
int DataSizeInCom_DMA_2() { return data_size(dma2); }
int ClearCom_DMA_1() { return clear(dma1); }
int ClearCom_DMA_2() { return clear(dma2); }
int IsCom_DMA_1() { return data_size(dma1) != 0 ? 1 : 0; }
int IsCom_DMA_2() { return data_size(dma2) != 0 ? 1 : 0; }
int ReadCom_DMA_1() { return read_byte(dma1); }
int ReadCom_DMA_2() { return read_byte(dma2); }

void Dma_Isr_1() { dma_isr(dma1); }
void Dma_Isr_2() { dma_isr(dma2); }
void SetDmaControl_1() { set_dma_control(dma1); }
void SetDmaControl_2() { set_dma_control(dma2); }
void StartDma_1(FarPtr buffer, uint16_t count) { start_dma(dma1, buffer, count); }
void StartDma_2(FarPtr buffer, uint16_t count) { start_dma(dma2, buffer, count); }
void ReloadDma_1() { reload_dma(dma1); }
void ReloadDma_2() { reload_dma(dma2); }
void GetDmaPosition_1() { get_position(dma1); }
void GetDmaPosition_2() { get_position(dma2); }

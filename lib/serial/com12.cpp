// COM1 and COM2 driver: one implementation over the port's state; the
// numbered calls at the end are its entry points.
#include "lib/serial/com12.h"

#include <cstring>

#include "lib/core/errors.h"
#include "lib/core/pio.h"
#include "lib/core/system.h"
#include "lib/serial/com_dma.h"
#include "lib/serial/ring.h"
#include "lib/serial/uart_detect.h"

namespace {
// The start values of a freshly loaded program: the members' own, and each port's received-byte handler.
const ComPortState kStart[2] = {{.DoInputData = DefaultInputData_1}, {.DoInputData = DefaultInputData_2}};
}  // namespace

// The published names below and both port descriptions refer into this array, so it has to be
// defined before them, and a reset assigns its elements in place.
ComPortState ComPorts[2] = {kStart[0], kStart[1]};

// This overwrites the ring pointers and saved vectors without freeing or restoring anything, so an
// open port has to be closed with RestoreCom first.
void Com12ResetModuleData() {
    ComPorts[0] = kStart[0];
    ComPorts[1] = kStart[1];
}

// ---- the published names: those both ports have, then COM1's and COM2's own
#define KELM_COM_STATE_DEFS(n)                                            \
    volatile int16_t& _Stop2_##n = ComPorts[(n)-1]._Stop2;                \
    volatile int16_t& _SetB8_##n = ComPorts[(n)-1]._SetB8;                \
    volatile int16_t& DmaReadIdx_##n = ComPorts[(n)-1].DmaReadIdx;        \
    volatile int16_t& DmaWrapCnt_##n = ComPorts[(n)-1].DmaWrapCnt;        \
    FarPtr& InKelmBuf_##n = ComPorts[(n)-1].InKelmBuf;                    \
    FarPtr& OutKelmBuf_##n = ComPorts[(n)-1].OutKelmBuf;                  \
    int16_t& InBufSize_##n = ComPorts[(n)-1].InBufSize;                   \
    int16_t& OutBufSize_##n = ComPorts[(n)-1].OutBufSize;                 \
    volatile int16_t& InBeginIdx_##n = ComPorts[(n)-1].InBeginIdx;        \
    volatile int16_t& InEndIdx_##n = ComPorts[(n)-1].InEndIdx;            \
    volatile int16_t& OutBeginIdx_##n = ComPorts[(n)-1].OutBeginIdx;      \
    volatile int16_t& OutEndIdx_##n = ComPorts[(n)-1].OutEndIdx;          \
    volatile uint8_t& err_##n = ComPorts[(n)-1].err;                      \
    volatile int16_t& UseDMA_##n = ComPorts[(n)-1].UseDMA;                \
    volatile int16_t& ComData7_##n = ComPorts[(n)-1].ComData7;            \
    volatile uint32_t& Rcnt_##n = ComPorts[(n)-1].Rcnt;                   \
    ComInputFn volatile& DoInputData_##n = ComPorts[(n)-1].DoInputData;   \
    volatile int16_t& bGetBreak_##n = ComPorts[(n)-1].bGetBreak;          \
    volatile uint32_t& lFrameErrorNo_##n = ComPorts[(n)-1].lFrameErrorNo; \
    uint16_t& ComTimeout_##n = ComPorts[(n)-1].ComTimeout;                \
    uint16_t& SavedControl_##n = ComPorts[(n)-1].SavedControl;            \
    uint16_t& SavedDivisor_##n = ComPorts[(n)-1].SavedDivisor;            \
    uint16_t& SavedIntCtrl_##n = ComPorts[(n)-1].SavedIntCtrl;            \
    FarPtr& OldVect_##n = ComPorts[(n)-1].OldVect;
KELM_COM_STATE_DEFS(1)
KELM_COM_STATE_DEFS(2)
#undef KELM_COM_STATE_DEFS
volatile int16_t& fCtsControlMode_1 = ComPorts[0].fCtsControlMode;
volatile int16_t& fRtsControlMode_1 = ComPorts[0].fRtsControlMode;
volatile int16_t& bRtsCtsPinsSet_1 = ComPorts[0].bRtsCtsPinsSet;
volatile uint32_t& lLostDataNo_1 = ComPorts[0].lLostDataNo;
int16_t& SizeToXoff_1 = ComPorts[0].SizeToXoff;
int16_t& SizeToXon_1 = ComPorts[0].SizeToXon;
volatile uint8_t& ReceiveXoff_1 = ComPorts[0].ReceiveXoff;
volatile uint8_t& NeedXoff_1 = ComPorts[0].NeedXoff;
volatile uint8_t& SendXoff_1 = ComPorts[0].SendXoff;
volatile uint8_t& bUseXonXoff_1 = ComPorts[0].bUseXonXoff;
volatile int16_t& bTxRunning_1 = ComPorts[0].bTxRunning;
volatile int16_t& CurRTS_1 = ComPorts[0].CurRTS;
volatile int16_t& CurCTS_1 = ComPorts[0].CurCTS;
volatile int16_t& bCtsChanged_1 = ComPorts[0].bCtsChanged;
FarPtr& OldVectA = ComPorts[0].OldVectDma;
FarPtr& OldVectB = ComPorts[1].OldVectDma;
// isr2 counts overruns in the first and breaks in the second; COM1 counts its overruns in
// lLostDataNo_1.
volatile uint32_t& LossCnt_1_2 = ComPorts[1].LossCnt_1;
volatile uint32_t& LossCnt_2_2 = ComPorts[1].LossCnt_2;

namespace {

constexpr uint16_t kEoi = 0xFF22;
constexpr uint16_t kIntMasked = 0x000F;  // interrupt control: masked, lowest priority

// Control register: frame mode (bits 0-2), parity, receiver and transmitter, their interrupts.
constexpr uint16_t kMode8 = 0x0001;  // start, 8 bits, stop
constexpr uint16_t kMode9 = 0x0003;  // start, 8 data bits, ninth bit, stop
constexpr uint16_t kMode7 = 0x0004;  // start, 7 bits, stop
constexpr uint16_t kParityOn = 0x0008;
constexpr uint16_t kEven = 0x0010;
// The three mode bits, kParityOn and kEven together: 0x07 | 0x08 | 0x10 = 0x1F. set_data_format
// replaces just these.
constexpr uint16_t kFrameBits = 0x001F;
constexpr uint16_t kRxOn = 0x0020;
constexpr uint16_t kTxOn = 0x0040;
constexpr uint16_t kRxInt = 0x0080;
constexpr uint16_t kTxInt = 0x0100;
constexpr uint16_t kHwFlow = 0x0200;
constexpr uint16_t kRxStatusInt = 0x1000;
constexpr uint16_t kTxStart = kTxOn | kTxInt;
// The transmit interrupt is left out because a freshly opened port has nothing queued; tx_start
// adds it with the first byte.
constexpr uint16_t kOpenControl = kRxStatusInt | kRxInt | kTxOn | kRxOn;

// Status register.
constexpr uint16_t kStCts = 0x0002;
constexpr uint16_t kStOverrun = 0x0010;
constexpr uint16_t kStFraming = 0x0020;
constexpr uint16_t kStTxReady = 0x0040;
constexpr uint16_t kStRxReady = 0x0080;
constexpr uint16_t kStBreak = 0x0600;
constexpr uint16_t kStErrors = 0x0638;  // parity, overrun, framing, break: cleared by writing zeros

// COM1's RTS is PIO20: bit 4 of the data register of pins 16-31.
constexpr uint16_t kPioData16 = 0xFF7A;
constexpr uint16_t kRtsBit = 0x0010;
constexpr uint8_t XON = 0x11, XOFF = 0x13;

// The state of one port: its registers and references to its globals.
struct ComPort {
    int n;
    bool com1;
    uint16_t ctl, st, tx, rx, div, intctl;
    uint8_t vector;
    // Written to intctl as the last step of an open, in place of whatever the port had there.
    uint16_t open_intctl;
    uint8_t dma_vector;
    uint16_t dma_intctl;
    // Takes the received byte when DoInputData is null.
    ComInputFn default_input;
    IsrFn isr;
    ComPortState& s;
    FarRing in, out;
};

ComPort port1{.n = 1,
              .com1 = true,
              .ctl = 0xFF80,
              .st = 0xFF82,
              .tx = 0xFF84,
              .rx = 0xFF86,
              .div = 0xFF88,
              .intctl = 0xFF44,
              .vector = 0x14,
              .open_intctl = 0x11,
              .dma_vector = 0x0A,
              .dma_intctl = 0xFF34,
              .default_input = DefaultInputData_1,
              .isr = Serial_Isr_1,
              .s = ComPorts[0],
              .in = {ComPorts[0].InKelmBuf, ComPorts[0].InBufSize, ComPorts[0].InBeginIdx, ComPorts[0].InEndIdx},
              .out = {ComPorts[0].OutKelmBuf, ComPorts[0].OutBufSize, ComPorts[0].OutBeginIdx, ComPorts[0].OutEndIdx}};
ComPort port2{.n = 2,
              .com1 = false,
              .ctl = 0xFF10,
              .st = 0xFF12,
              .tx = 0xFF14,
              .rx = 0xFF16,
              .div = 0xFF18,
              .intctl = 0xFF42,
              .vector = 0x11,
              .open_intctl = 0x13,
              .dma_vector = 0x0B,
              .dma_intctl = 0xFF36,
              .default_input = DefaultInputData_2,
              .isr = Serial_Isr_2,
              .s = ComPorts[1],
              .in = {ComPorts[1].InKelmBuf, ComPorts[1].InBufSize, ComPorts[1].InBeginIdx, ComPorts[1].InEndIdx},
              .out = {ComPorts[1].OutKelmBuf, ComPorts[1].OutBufSize, ComPorts[1].OutBeginIdx, ComPorts[1].OutEndIdx}};

// Each round clears the lowest set bit, so 0x16 takes three rounds and gives 3.
int ones(unsigned v) {
    int c = 0;
    for (; v; v &= v - 1) ++c;
    return c;
}

// The serial handler changes the same register, so a read-modify-write from the foreground has to
// hold it off.
void ctl_set(const ComPort& p, uint16_t bits) {
    uint16_t f = hal_save_disable();
    hal_outw(p.ctl, uint16_t(hal_inw(p.ctl) | bits));
    hal_restore(f);
}

void ctl_clear(const ComPort& p, uint16_t bits) {
    uint16_t f = hal_save_disable();
    hal_outw(p.ctl, uint16_t(hal_inw(p.ctl) & ~bits));
    hal_restore(f);
}

void tx_start(const ComPort& p) { ctl_set(p, kTxStart); }
// Only the interrupt goes off. The transmitter stays on, so a byte already handed to it still
// leaves.
void tx_stop(const ComPort& p) { ctl_clear(p, kTxInt); }

bool out_queued(const ComPort& p) { return !RingEmpty(p.out); }

int ring_free(const FarRing& r) {
    // A closed port has no room at all, whatever its indexes say.
    if (r.data.is_null()) return 0;
    uint16_t f = hal_save_disable();
    int n = RingFree(r);
    hal_restore(f);
    return n;
}

int set_baudrate(const ComPort& p, uint32_t baud) {
    if (baud < 2 || baud > __BaudDiv__) return kErrBaudRate;
    // The divisor register has 16 bits and LongDiv would clamp a larger quotient to 65535, giving
    // a wrong rate without a report. At 40 MHz, 38 baud needs 65789 and is refused, while 39 baud
    // needs 64103 and passes.
    if ((__BaudDiv__ + baud / 2) / baud > 65535) return kErrBaudRate;
    // Adding half the rate rounds to the nearest divisor. At 40 MHz and 115200 baud, 2,557,600 /
    // 115,200 gives 22, where plain division would give 21.
    uint16_t divisor = LongDiv(__BaudDiv__ + baud / 2, baud);
    uint16_t f = hal_save_disable();
    hal_outw(p.div, divisor);
    hal_restore(f);
    return 0;
}

// Parity is 0 none, 1 even, 2 odd, 3 mark, 4 space. A stop value other than 2 counts as one stop
// bit, except that 8 data bits with mark or space insist on exactly 1. A refused format leaves the
// register and the state untouched.
int set_data_format(const ComPort& p, int data, int parity, int stop) {
    if (data != 7 && data != 8) return kErrDataBits;
    if (parity < 0 || parity > 4) return kErrParity;
    bool two = stop == 2;
    uint16_t bits = 0;
    int16_t s2 = 0, b8 = 0;
    if (data == 7) {
        // Bit 7 or the ninth bit makes what the port lacks: a second stop bit, mark and space.
        static const uint16_t one_stop[5] = {kMode7, kMode8 | kParityOn | kEven, kMode8 | kParityOn, kMode8, kMode8};
        static const int16_t one_stop_s2[5] = {0, 0, 0, 3, 4};
        // With even or odd parity, bit 7 carries the parity made in software and the hardware
        // parity is set to the opposite kind, which makes the ninth bit always 1, a second stop
        // bit. Even parity on 0x43 gives 0xC3 with four ones; hardware odd parity then adds a 1.
        // For mark and space bit 7 is fixed and _SetB8 = 1 forces the ninth bit to 1.
        static const uint16_t two_stop[5] = {kMode8, kMode9 | kParityOn, kMode9 | kParityOn | kEven,
                                             kMode9 | kParityOn | kEven, kMode9 | kParityOn | kEven};
        static const int16_t two_stop_s2[5] = {3, 1, 2, 3, 4};
        static const int16_t two_stop_b8[5] = {0, 0, 0, 1, 1};
        if (!two) {
            bits = one_stop[parity];
            s2 = one_stop_s2[parity];
        } else {
            bits = two_stop[parity];
            s2 = two_stop_s2[parity];
            b8 = two_stop_b8[parity];
        }
    } else {
        switch (parity) {
            case 0:
                // The second stop bit is a ninth bit held at 1, which send_byte arranges for each
                // byte through _SetB8.
                bits = two ? kMode9 | kParityOn : kMode8;
                b8 = two ? 1 : 0;
                break;
            case 1:
                bits = kMode9 | kParityOn | kEven;
                break;
            case 2:
                bits = kMode9 | kParityOn;
                break;
            default:  // mark, space: the ninth bit, with exactly one stop bit
                // The ninth bit already carries the mark or space, so nothing is left to make a
                // second stop bit from.
                if (stop != 1) return kErrParity;
                bits = kMode9 | kParityOn;
                b8 = parity == 3 ? 1 : 2;
                break;
        }
    }
    // The software settings and the register change together; otherwise the handler could send a
    // byte prepared for one frame in the other. Bits outside the frame field, such as the receiver
    // and the interrupts, stay as they are.
    uint16_t f = hal_save_disable();
    uint16_t v = uint16_t((hal_inw(p.ctl) & ~kFrameBits) | bits);
    p.s._Stop2 = s2;
    p.s._SetB8 = b8;
    p.s.ComData7 = data == 7 ? 1 : 0;
    hal_outw(p.ctl, v);
    hal_restore(f);
    return 0;
}

void send_byte(const ComPort& p, int byte) {
    unsigned b = unsigned(byte) & 0xFF;
    if (p.s.ComData7) b &= 0x7F;
    // _Stop2 tells what bit 7 carries: 1 even parity, 2 odd parity, 3 always 1, 4 always 0, and 0
    // the data as it is. In case 1, 0x41 has two ones and stays 0x41, while 0x43 has three and
    // becomes 0xC3.
    switch (p.s._Stop2) {
        case 1:
            b = (ones(b & 0x7F) & 1) ? (b | 0x80) : (b & 0x7F);
            break;
        case 2:
            b = (ones(b & 0x7F) & 1) ? (b & 0x7F) : (b | 0x80);
            break;
        case 3:
            b |= 0x80;
            break;
        case 4:
            b &= 0x7F;
            break;
    }
    if (p.s._SetB8 == 1 || p.s._SetB8 == 2) {
        // Even parity makes the ninth bit 1 for a byte with an odd number of ones.
        bool odd = ones(b) & 1;
        // The parity kind is chosen for each byte so that the ninth bit comes out fixed. For 0x41,
        // with two ones, _SetB8 = 1 picks odd parity and gets a 1, and _SetB8 = 2 picks even
        // parity and gets a 0.
        bool even_bit = p.s._SetB8 == 1 ? odd : !odd;
        uint16_t c = hal_inw(p.ctl);
        hal_outw(p.ctl, even_bit ? uint16_t(c | kEven) : uint16_t(c & ~kEven));
    }
    // The data goes out last, since the parity kind must already be in the control register when
    // the byte is written.
    hal_outw(p.tx, uint16_t(b));
}

// Frees a ring and forgets it.
void drop_ring(FarPtr& ring) {
    // The null left behind is what marks the port as closed: to_com, read_com, write_block and
    // is_com all test for it.
    if (!ring.is_null()) hal_farfree(ring);
    ring = FarPtr();
}

// COM1's XON/XOFF thresholds: a quarter and a half of the input ring.
void set_thresholds(const ComPort& p, int in_size) {
    if (!p.com1) return;
    // With a 1024-byte ring, XOFF is asked for below 256 free bytes and XON follows above 512. The
    // distance between the two keeps the port from alternating them on every byte.
    SizeToXoff_1 = int16_t(in_size / 4);
    SizeToXon_1 = int16_t(in_size / 2);
}

// Sizes that waited for the rings to go become the port's sizes, with their thresholds.
void take_next_sizes(ComPort& p) {
    // Zero means that no sizes wait; it cannot be a real size because set_buffer_size takes none
    // below 2.
    if (!p.s.next_in) return;
    p.s.InBufSize = p.s.next_in;
    p.s.OutBufSize = p.s.next_out;
    set_thresholds(p, p.s.InBufSize);
    p.s.next_in = p.s.next_out = 0;
}

// Opens a port or opens it again: saves the old registers, sets frame and rate, replaces the
// rings, hooks the vector and lets the interrupt through last. A refused format or rate returns
// before the rings and the vector are touched, though the control register has been written by
// then.
int install(ComPort& p, uint32_t baud, int data, int parity, int stop) {
    p.s.err = 0;
    if (!p.s.saved) {
        // Save what the port was before our first open; a second open, or one after a
        // refused open that already wrote the control register, keeps it.
        p.s.SavedControl = hal_inw(p.ctl);
        p.s.SavedDivisor = hal_inw(p.div);
        p.s.SavedIntCtrl = hal_inw(p.intctl);
        p.s.saved = true;
    }
    if (p.s.UseDMA) {
        // A port that received by DMA gives its channel's vector back first.
        uint16_t f = hal_save_disable();
        p.s.UseDMA = 0;
        SetIntVect(p.dma_vector, p.s.OldVectDma);
        hal_outw(p.dma_intctl, kIntMasked);
        hal_restore(f);
    }
    // This writes the whole register, so the old frame bits and hardware flow control are gone
    // before the new format is merged in.
    hal_outw(p.ctl, kOpenControl);
    int r = set_data_format(p, data, parity, stop);
    // The code is cut to a byte, so -2 is kept as 254. is_com needs only to see that it is not
    // zero.
    p.s.err = uint8_t(r);
    if (r) return r;
    r = set_baudrate(p, baud);
    p.s.err = uint8_t(r);
    if (r) return r;

    // Interrupts stay off until the port is complete, and each way out from here has to switch
    // them on again.
    hal_disable();
    // Discards a byte and error flags left from before, so that they do not count as the first
    // received data.
    hal_inw(p.rx);
    hal_outw(p.st, 0);
    TriggerLevel[p.n - 1] = 1;
    struct Ring {
        FarPtr& ring;
        int16_t size;
    };
    take_next_sizes(p);  // interrupts are off: nothing works on the old rings meanwhile
    // Indexes left from the last open may lie beyond the new rings; a failed allocation must
    // not leave them there for the handler to write through.
    RingClear(p.in);
    RingClear(p.out);
    Ring rings[2] = {{p.s.InKelmBuf, p.s.InBufSize}, {p.s.OutKelmBuf, p.s.OutBufSize}};
    for (auto& rg : rings) {
        drop_ring(rg.ring);
        // A ring needs room for one byte and its gap.
        if (rg.size < 2) {
            hal_enable();
            return kErrNoMemory;
        }
        rg.ring = hal_farmalloc(uint32_t(rg.size));
        // If the second allocation fails, the first ring stays allocated; the next open or
        // RestoreCom frees it.
        if (rg.ring.is_null()) {
            hal_enable();
            return kErrNoMemory;
        }
    }
    // On a port that is already hooked the vector holds our own handler; saving that would lose
    // the original one.
    if (!p.s.hooked) p.s.OldVect = GetIntVect(p.vector);
    SetIntVect(p.vector, hal_isr_address(p.isr));
    p.s.hooked = true;
    p.s.UseDMA = 0;
    // The interrupt is let through only now, when the handler has its rings and its vector.
    hal_outw(p.intctl, p.open_intctl);
    hal_enable();

    if (p.com1) {
        bTxRunning_1 = 1;
        CurCTS_1 = (hal_inw(p.st) & kStCts) ? 1 : 0;
        // Both modes have to be 0 before RTS is driven, because SetRtsActive_1 does nothing in
        // modes 2 and 3.
        SetRtsControlMode_1(0);
        SetCtsControlMode_1(0);
        SetRtsActive_1();
    }
    return 0;
}

// Undoes install in one stretch with interrupts off, so the handler never meets a freed ring. It
// may be called on a port that is not open; the flags then skip the vector and the registers.
// Interrupts are on when it returns.
int restore(ComPort& p) {
    hal_disable();
    drop_ring(p.s.InKelmBuf);
    drop_ring(p.s.OutKelmBuf);
    take_next_sizes(p);
    // A port never opened (or whose open failed before hooking) has no vector to give back.
    if (p.s.hooked) SetIntVect(p.vector, p.s.OldVect);
    if (p.s.UseDMA) {
        p.s.UseDMA = 0;
        SetIntVect(p.dma_vector, p.s.OldVectDma);
        hal_outw(p.dma_intctl, kIntMasked);
    }
    if (p.s.saved) {
        hal_outw(p.ctl, p.s.SavedControl);
        hal_outw(p.div, p.s.SavedDivisor);
        hal_inw(p.rx);
        hal_outw(p.st, 0);
        hal_outw(p.intctl, uint16_t(p.s.SavedIntCtrl & 0xFF));
    }
    p.s.hooked = false;
    // The next open saves the registers afresh.
    p.s.saved = false;
    hal_enable();
    return 0;
}

// Runs inside the receive interrupt. When the ring is full the new byte is dropped and the older
// ones stay; err then makes is_com report the loss until a read that gets data clears it.
int default_input(ComPort& p, int byte) {
    if (RingPut(p.in, uint8_t(byte)) != 0) {
        p.s.err = 1;
        if (p.com1) lLostDataNo_1 = lLostDataNo_1 + 1;
        return kErrReceive;
    }
    // XOFF is asked for once: not while a request waits in NeedXoff_1, and not while the peer is
    // already held by SendXoff_1.
    if (p.com1 && bUseXonXoff_1 && RingFree(p.in) < SizeToXoff_1 && !SendXoff_1 && !NeedXoff_1) {
        NeedXoff_1 = 1;
        // The transmit interrupt is needed even with nothing queued, since isr1 is what sends the
        // XOFF.
        tx_start(p);
    }
    return 0;
}

// The next ring byte goes to the transmitter; the transmitter stops when the ring is empty.
void send_ring_byte(ComPort& p) {
    // The callers have already found the ring holding a byte.
    send_byte(p, RingGet(p.out));
    if (!out_queued(p)) tx_stop(p);
}

// COM1's handler. A pass that takes a received byte ends there; otherwise it sends at most one
// byte, with XOFF and XON ahead of the queued data. The end-of-interrupt write closes every path,
// which is why the sending part jumps to done instead of returning.
void isr1() {
    ComPort& p = port1;
    uint16_t st = hal_inw(p.st);
    if (st & kStErrors) {
        if (st & kStOverrun) lLostDataNo_1 = lLostDataNo_1 + 1;
        if (st & kStFraming) p.s.lFrameErrorNo = p.s.lFrameErrorNo + 1;
        if (st & kStBreak) p.s.bGetBreak = 1;
        // Only the error bits are written as zeros; the others go back as they were read.
        hal_outw(p.st, uint16_t(st & ~kStErrors));
    }
    // While the channel receives, the byte is the channel's: reading it here too would
    // put a second copy into the ring, which is the channel's buffer.
    if ((st & kStRxReady) && !p.s.UseDMA) {
        int byte = hal_inw(p.rx) & 0xFF;
        // The character that comes with a break is read to empty the receiver, but it is neither
        // counted nor passed on.
        if (!(st & kStBreak)) {
            if (p.s.ComData7) byte &= 0x7F;
            p.s.Rcnt = p.s.Rcnt + 1;
            // With XON/XOFF in use these two values are taken as control characters and never
            // reach the input handler, so binary data containing 0x11 or 0x13 cannot be received
            // in this mode.
            if (bUseXonXoff_1 && byte == XOFF) {
                ReceiveXoff_1 = 1;
                tx_stop(p);
            } else if (bUseXonXoff_1 && byte == XON) {
                ReceiveXoff_1 = 0;
                // An empty ring needs no transmit interrupt; the next write switches it on.
                if (out_queued(p)) tx_start(p);
            } else {
                ComInputFn fn = p.s.DoInputData;
                (fn ? fn : p.default_input)(byte);
            }
        }
        hal_outw(kEoi, p.vector);
        return;
    }
    bool ready = st & kStTxReady;
    if (bUseXonXoff_1) {
        bool flow_sent = false;
        if (NeedXoff_1) {
            // The request and the transmit interrupt both stay, so a later interrupt tries again.
            if (!ready) goto done;
            send_byte(p, XOFF);
            SendXoff_1 = 1;
            NeedXoff_1 = 0;
            flow_sent = true;
        } else if (SendXoff_1 && ring_free(p.in) > SizeToXon_1) {
            // More than half of the ring is free again, so the peer that was held may go on.
            if (!ready) goto done;
            send_byte(p, XON);
            SendXoff_1 = 0;
            flow_sent = true;
        }
        if (flow_sent) {
            // The interrupt stays on only if queued data may follow; with the peer's XOFF in force
            // or an empty ring it would have nothing to do.
            if (!ReceiveXoff_1 && out_queued(p)) goto done;
            tx_stop(p);
            goto done;
        }
        // The peer's XOFF holds back the queued data only: our own XOFF and XON were dealt with
        // above, so two sides holding each other can still let go.
        if (ReceiveXoff_1) {
            tx_stop(p);
            goto done;
        }
    }
    if (p.s.OutKelmBuf.is_null() || !out_queued(p)) {
        tx_stop(p);
    } else if (fCtsControlMode_1 == 1 && !(st & kStCts)) {
        // The bytes stay in the ring. The cleared flag tells CheckCtsStatus_1 to start the
        // transmitter again once CTS is back.
        bTxRunning_1 = 0;
        tx_stop(p);
    } else if (ready) {
        send_ring_byte(p);
    }
done:
    hal_outw(kEoi, p.vector);
}

// COM2's handler has no flow control, and one pass can both take a byte and send one. All its
// decisions rest on the status read at the start.
void isr2() {
    ComPort& p = port2;
    uint16_t st = hal_inw(p.st);
    if ((st & kStRxReady) && !p.s.UseDMA) {  // as on COM1: the channel's byte
        int byte = hal_inw(p.rx) & 0xFF;
        if (!(st & kStBreak)) {
            if (p.s.ComData7) byte &= 0x7F;
            p.s.Rcnt = p.s.Rcnt + 1;
            ComInputFn fn = p.s.DoInputData;
            (fn ? fn : p.default_input)(byte);
        }
    }
    if (st & kStErrors) {
        if (st & kStOverrun) LossCnt_1_2 = LossCnt_1_2 + 1;
        if (st & kStFraming) p.s.lFrameErrorNo = p.s.lFrameErrorNo + 1;
        if (st & kStBreak) {
            LossCnt_2_2 = LossCnt_2_2 + 1;
            p.s.bGetBreak = 1;
        }
        hal_outw(p.st, uint16_t(st & ~kStErrors));
    }
    if (p.s.OutKelmBuf.is_null() || !out_queued(p)) {
        tx_stop(p);
    } else if (st & kStTxReady) {
        send_ring_byte(p);
    }
    hal_outw(kEoi, p.vector);
}

// Returns what is there without waiting. Only a read that got data clears the error flag, so
// polling an empty ring does not hide a loss.
int read_block(ComPort& p, char* buf, int n) {
    int got = RingRead(p.in, buf, n);
    if (got == 0) return 0;
    if (p.com1 && bUseXonXoff_1 && SendXoff_1) CheckXonXoff_1();
    p.s.err = 0;
    return got;
}

// Queues one byte and waits while the ring is full. The clock starts at the first refusal, so a
// time-out of 0 still gives a second try. On a time-out the byte is not queued.
int to_com(ComPort& p, int ch) {
    if (p.s.OutKelmBuf.is_null()) return kErrTimeout;
    bool waiting = false;
    uint32_t start = 0;
    while (RingPut(p.out, uint8_t(ch)) != 0) {
        uint32_t now = GetTimeTicks();
        if (!waiting) {
            waiting = true;
            start = now;
        } else if (now - start >= p.s.ComTimeout) {
            return kErrTimeout;
        }
    }
    // The byte goes out from the handler; this only makes sure that the interrupt comes.
    tx_start(p);
    return 0;
}

// Queues as much as fits at once, then the rest byte by byte with to_com's wait. If 255 of 300
// bytes fit, the other 45 go singly, each with a time-out of its own, and the first time-out ends
// the call with the count queued so far.
int write_block(ComPort& p, const char* buf, int n) {
    if (!buf || n <= 0 || p.s.OutKelmBuf.is_null()) return 0;
    int queued = RingWrite(p.out, reinterpret_cast<const uint8_t*>(buf), n);
    // While the peer holds us off, the start would only cause an interrupt that stops it again;
    // its XON starts the sending.
    if (queued > 0 && !(p.com1 && bUseXonXoff_1 && ReceiveXoff_1)) tx_start(p);
    while (queued < n && to_com(p, uint8_t(buf[queued])) == 0) ++queued;
    return queued;
}

int read_com(ComPort& p) {
    if (p.s.InKelmBuf.is_null()) return kErrNoData;
    int byte = -1;
    // The wait is a number of tries, not a time, so its length depends on the processor's speed. A
    // received byte comes back as 0..255 and cannot be confused with the negative code.
    for (uint16_t attempt = 0; attempt < 65534 && byte < 0; ++attempt) {
        // Interrupts are off for a single try only, so the handler can put a byte into the ring
        // between tries.
        uint16_t f = hal_save_disable();
        byte = RingGet(p.in);
        hal_restore(f);
    }
    if (byte < 0) return kErrNoData;
    p.s.err = 0;
    // The read may have freed enough room to let a held peer go on.
    if (p.com1 && bUseXonXoff_1 && SendXoff_1) CheckXonXoff_1();
    return byte;
}

int is_com(ComPort& p) {
    // An error is reported before any waiting bytes. Those stay readable, and reading one clears
    // the flag.
    if (p.s.err) return kErrReceive;
    // A closed port keeps its old indexes but has no bytes to give.
    return !p.s.InKelmBuf.is_null() && !RingEmpty(p.in) ? 1 : 0;
}

// Throws away what is queued. Ring and interrupt change under one guard, so the handler never
// takes a byte from a half-cleared ring.
void clear_tx(ComPort& p) {
    if (!out_queued(p)) return;
    uint16_t f = hal_save_disable();
    RingClear(p.out);
    hal_outw(p.ctl, uint16_t(hal_inw(p.ctl) & ~kTxInt));
    hal_restore(f);
}

// One byte is the ring's gap, so 2 is the least that holds anything; the size fields are signed
// 16-bit numbers, hence the upper limit.
bool size_ok(int s) { return s >= 2 && s <= 32767; }

void set_buffer_size(ComPort& p, int in_size, int out_size) {
    // One bad size refuses both, without a report.
    if (!size_ok(in_size) || !size_ok(out_size)) return;
    // With no ring allocated the sizes can change at once, and any older waiting pair is dropped.
    if (p.s.InKelmBuf.is_null() && p.s.OutKelmBuf.is_null()) {
        p.s.InBufSize = int16_t(in_size);
        p.s.OutBufSize = int16_t(out_size);
        set_thresholds(p, in_size);
        p.s.next_in = p.s.next_out = 0;
    } else {
        // The handler measures the ring in use against the thresholds: those of another
        // size would hold the peer for good, so they wait for the new ring too.
        p.s.next_in = int16_t(in_size);
        p.s.next_out = int16_t(out_size);
    }
}

}  // namespace

// ---- COM1 and COM2 entry points

int SetBaudrate_1(uint32_t baud) { return set_baudrate(port1, baud); }
int SetBaudrate_2(uint32_t baud) { return set_baudrate(port2, baud); }
int SetDataFormat_1(int data, int parity, int stop) { return set_data_format(port1, data, parity, stop); }
int SetDataFormat_2(int data, int parity, int stop) { return set_data_format(port2, data, parity, stop); }
int InstallCom_1(uint32_t baud, int data, int parity, int stop) { return install(port1, baud, data, parity, stop); }
int InstallCom_2(uint32_t baud, int data, int parity, int stop) { return install(port2, baud, data, parity, stop); }
int RestoreCom_1() { return restore(port1); }
int RestoreCom_2() { return restore(port2); }

// While DMA receives, the read and status calls go to the DMA versions. Sending is the same in
// both cases.
int ReadComn_1(char* buf, int n) { return UseDMA_1 ? ReadComn_DMA_1(buf, n) : read_block(port1, buf, n); }
int ReadComn_2(char* buf, int n) { return UseDMA_2 ? ReadComn_DMA_2(buf, n) : read_block(port2, buf, n); }
int ToComBufn_1(const char* buf, int n) { return write_block(port1, buf, n); }
int ToComBufn_2(const char* buf, int n) { return write_block(port2, buf, n); }
int ToComStr_1(const char* s) { return s ? write_block(port1, s, int(strlen(s))) : 0; }
int ToComStr_2(const char* s) { return s ? write_block(port2, s, int(strlen(s))) : 0; }
int ToCom_1(int ch) { return to_com(port1, ch); }
int ToCom_2(int ch) { return to_com(port2, ch); }
int IsCom_1() { return UseDMA_1 ? IsCom_DMA_1() : is_com(port1); }
int IsCom_2() { return UseDMA_2 ? IsCom_DMA_2() : is_com(port2); }
int ReadCom_1() { return UseDMA_1 ? ReadCom_DMA_1() : read_com(port1); }
int ReadCom_2() { return UseDMA_2 ? ReadCom_DMA_2() : read_com(port2); }

// The time is in GetTimeTicks counts, that is milliseconds, and applies to each byte that finds
// the ring full.
void SetComTimeout_1(uint16_t ticks) { ComTimeout_1 = ticks; }
void SetComTimeout_2(uint16_t ticks) { ComTimeout_2 = ticks; }

void SetComPortBufferSize_1(int in_size, int out_size) { set_buffer_size(port1, in_size, out_size); }
void SetComPortBufferSize_2(int in_size, int out_size) { set_buffer_size(port2, in_size, out_size); }

void ClearTxBuffer_1() { clear_tx(port1); }
void ClearTxBuffer_2() { clear_tx(port2); }
int GetTxBufferFreeSize_1() { return ring_free(port1.out); }
int GetTxBufferFreeSize_2() { return ring_free(port2.out); }
int GetInputBufFreeSize_1() { return ring_free(port1.in); }
int GetInputBufFreeSize_2() { return ring_free(port2.in); }
// Null brings back the default handler. A function given here runs inside the receive interrupt
// and takes the place of the ring: bytes reach ReadCom_1 only if it passes them to
// DefaultInputData_1.
void InstallComInputData_1(ComInputFn fn) { DoInputData_1 = fn; }
void InstallComInputData_2(ComInputFn fn) { DoInputData_2 = fn; }
int DefaultInputData_1(int byte) { return default_input(port1, byte); }
int DefaultInputData_2(int byte) { return default_input(port2, byte); }

void SendByte_1(int byte) { send_byte(port1, byte); }
void SendByte_2(int byte) { send_byte(port2, byte); }
void Serial_Isr_1() { isr1(); }
void Serial_Isr_2() { isr2(); }

// ---- COM1's flow control and modem lines

void SetXonXoffControlMode_1(int on) { bUseXonXoff_1 = uint8_t(on); }

// Sends nothing itself: it switches the transmit interrupt on, and isr1 then finds SendXoff_1 set
// with enough room and sends the XON.
void CheckXonXoff_1() {
    uint16_t f = hal_save_disable();
    if (GetInputBufFreeSize_1() > SizeToXon_1) tx_start(port1);
    hal_restore(f);
}

void SetupRtsCtsPins_1() {
    bRtsCtsPinsSet_1 = 1;
    // PIO20 becomes a plain output that software drives as RTS, while PIO21 goes to its peripheral
    // function.
    SetPioDir(20, 0);
    SetPioDir(21, 3);
}

void SetRtsActive_1() {
    // In modes 2 and 3 the pin belongs to the port's hardware, so software leaves it alone.
    if (fRtsControlMode_1 > 1) return;
    if (!bRtsCtsPinsSet_1) SetupRtsCtsPins_1();
    // RTS is active while the pin is low.
    SetPio(20, 0);
    CurRTS_1 = 1;
}

void SetRtsInactive_1() {
    if (fRtsControlMode_1 > 1) return;
    if (!bRtsCtsPinsSet_1) SetupRtsCtsPins_1();
    SetPio(20, 1);
    CurRTS_1 = 0;
}

int GetCtsStatus_1() {
    if (!bRtsCtsPinsSet_1) SetupRtsCtsPins_1();
    // Gives the status bit in place, so an active CTS reads as 2 and not 1.
    return hal_inw(port1.st) & kStCts;
}

namespace {
void hw_flow_off() {
    ctl_clear(port1, kHwFlow);
    // The pin goes back from the peripheral to an output, so that SetRtsActive_1 and
    // SetRtsInactive_1 drive it again.
    SetPioDir(20, 0);
    SetPioDir(21, 3);
}

void hw_flow_on() {
    // Both halves are recorded as 2 even when mode 3 was asked for, so the getters never answer 3
    // after a successful call.
    fRtsControlMode_1 = 2;
    fCtsControlMode_1 = 2;
    uint16_t f = hal_save_disable();
    SetPioDir(21, 3);
    SetPioDir(20, 3);
    hal_outw(port1.ctl, uint16_t(hal_inw(port1.ctl) | kHwFlow));
    hal_restore(f);
}

// One half's mode: 2 and 3 put both halves into the port's hardware flow control; 0 and 1
// take it off, and the other half leaves mode 2 with it.
void set_flow_mode(int mode, volatile int16_t& mine, volatile int16_t& other) {
    if (mode < 0 || mode > 3) return;
    mine = int16_t(mode);
    if (mode <= 1) {
        hw_flow_off();
        // With both halves at 2, SetCtsControlMode_1(1) leaves RTS at 1 as well; a half at 0 or 1
        // keeps its mode.
        if (other == 2) other = int16_t(mode);
    } else {
        hw_flow_on();
    }
}
}  // namespace

void SetCtsControlMode_1(int mode) { set_flow_mode(mode, fCtsControlMode_1, fRtsControlMode_1); }
void SetRtsControlMode_1(int mode) { set_flow_mode(mode, fRtsControlMode_1, fCtsControlMode_1); }

int GetCtsControlMode_1() { return fCtsControlMode_1; }
int GetRtsControlMode_1() { return fRtsControlMode_1; }

// Has to be called repeatedly from the foreground in mode 1: isr1 stops sending when CTS drops,
// and this call sees it return and restarts the transmitter.
void CheckCtsStatus_1() {
    // In mode 2 the hardware watches CTS.
    if (fCtsControlMode_1 == 2) return;
    if (hal_inw(port1.st) & kStCts) {
        uint16_t f = hal_save_disable();
        // Only a change raises bCtsChanged_1, and nothing in this function clears it again.
        if (CurCTS_1 == 0) {
            CurCTS_1 = 1;
            bCtsChanged_1 = 1;
        }
        hal_restore(f);
        if (bTxRunning_1 == 0) {
            f = hal_save_disable();
            bTxRunning_1 = 1;
            // The transmit interrupt is added only when bytes wait; with an empty ring the
            // transmitter is merely switched on.
            uint16_t bits = uint16_t(kTxOn | (out_queued(port1) ? kTxInt : 0));
            hal_outw(port1.ctl, uint16_t(hal_inw(port1.ctl) | bits));
            hal_restore(f);
        }
    } else if (CurCTS_1 == 1) {
        // The loss of CTS is only recorded here; stopping the sending is left to isr1.
        CurCTS_1 = 0;
        bCtsChanged_1 = 1;
    }
}

// Drives RTS active again once more than half of the input ring is free. It never drives it
// inactive.
void CheckInputBufSize_1() {
    if (GetInputBufFreeSize_1() > SizeToXon_1) {
        uint16_t f = hal_save_disable();
        // PIO20 is bit 20 - 16 = 4 of this register, and clearing it makes RTS active. The
        // recorded state changes under the same guard, so the two agree for any handler.
        hal_outw(kPioData16, uint16_t(hal_inw(kPioData16) & ~kRtsBit));
        CurRTS_1 = 1;
        hal_restore(f);
    }
}

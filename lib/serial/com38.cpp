#include "lib/serial/com38.h"

#include <cstring>

#include "lib/core/errors.h"
#include "lib/core/system.h"
#include "lib/serial/ring.h"
#include "lib/serial/uart_detect.h"

namespace {

constexpr uint8_t kXon = 0x11, kXoff = 0x13;
constexpr uint8_t kIerRx = 0x0D;    // received data, line status, modem status
constexpr uint8_t kIerRxTx = 0x0F;  // the same and the transmitter-empty interrupt

// Register offsets; behind LCR 0xBF offset 2 is the enhanced feature register,
// and on a 16C850 offset 1 its FIFO control and offset 0 its trigger level.
constexpr int kData = 0, kIer = 1, kIir = 2, kFcr = 2, kLcr = 3, kMcr = 4, kLsr = 5, kMsr = 6;
constexpr int kEfr = 2, kFctr = 1, kTrigger = 0;

constexpr uint8_t kLcrDlab = 0x80;      // divisor latch open
constexpr uint8_t kLcrDlab8N1 = 0x83;   // the same over 8N1 while the divisor is written
constexpr uint8_t kLcrEnhanced = 0xBF;  // the enhanced registers in view
constexpr uint8_t kLcrTwoStop = 0x04;
constexpr uint8_t kEfrAutoFlow = 0xC0;  // automatic RTS and CTS
constexpr uint8_t kMcrDtr = 0x01, kMcrRts = 0x02, kMcrOut2 = 0x08, kMcrAutoFlow = 0x20;
constexpr uint8_t kLsrData = 0x01, kLsrOverrun = 0x02, kLsrBreak = 0x10;
constexpr uint8_t kMsrDeltaCts = 0x01, kMsrDeltas = 0x0F, kMsrCts = 0x10, kMsrDsr = 0x20;
constexpr uint8_t kIirCause = 0x0F;
constexpr uint8_t kIirModem = 0x00, kIirTx = 0x02, kIirRx = 0x04, kIirLine = 0x06, kIirRxTimeout = 0x0C;
constexpr uint8_t kFcrOn = 0x01, kFcrClearRx = 0x02, kFcrClearTx = 0x04;
constexpr uint8_t kFcrOpen = 0x81;         // FIFOs on, receive trigger bits 10
constexpr uint8_t kFctrTriggers = 0x30;    // the 16C850's programmable trigger levels
constexpr uint8_t kLineLevelPrio5 = 0x15;  // line control: level-triggered, unmasked, priority 5
constexpr uint16_t kEoi = 0xFF22;

// The constants of each port: its line, vector, line control register and partner.
struct PortInfo {
    uint16_t base;
    uint8_t vector;
    uint16_t line_ctrl;
    int partner;  // port number
};
constexpr PortInfo kInfo[6] = {
    {0x10, 0x0C, 0xFF38, 6}, {0x18, 0x0D, 0xFF3A, 7}, {0x20, 0x10, 0xFF40, 8},
    {0x28, 0x0C, 0xFF38, 3}, {0x30, 0x0D, 0xFF3A, 4}, {0x38, 0x10, 0xFF40, 5},
};

inline UartPortState& P(int n) { return UartPort[n - 3]; }
inline const PortInfo& I(int n) { return kInfo[n - 3]; }
inline bool has_modem(int n) { return n <= 5; }
// The record of the line's lower port (COM3, COM4 or COM5) keeps the hooked vector.
inline UartPortState& line_owner(int n) { return UartPort[(n - 3) % 3]; }
inline uint16_t R(const UartPortState& p, int off) { return uint16_t(p.ComBase + off); }
inline bool kind_has_efr(int16_t kind) { return kind == 850 || kind == 950; }

const UartServiceFn kService[6] = {UartService_3, UartService_4, UartService_5,
                                   UartService_6, UartService_7, UartService_8};
const IsrFn kPairIsr[3] = {Uart_Isr_3, Uart_Isr_4, Uart_Isr_5};
const UartInputFn kDefaultInput[6] = {DefaultInputData_3, DefaultInputData_4, DefaultInputData_5,
                                      DefaultInputData_6, DefaultInputData_7, DefaultInputData_8};

// The port's rings over its own block, size and index globals.
FarRing in_ring(UartPortState& p) { return {p.InData, p.InRingSize, p.InOutIdx, p.InInIdx}; }
FarRing out_ring(UartPortState& p) { return {p.OutData, p.OutRingSize, p.OutOutIdx, p.OutInIdx}; }

bool out_empty(UartPortState& p) { return RingEmpty(out_ring(p)); }
int16_t input_free(UartPortState& p) { return int16_t(RingFree(in_ring(p))); }

void mcr_change(const UartPortState& p, uint8_t set, uint8_t clear) {
    uint16_t f = hal_save_disable();
    uint8_t v = hal_inb(R(p, kMcr));
    hal_outb(R(p, kMcr), uint8_t((v | set) & ~clear));
    hal_restore(f);
}

// Switches the UART's automatic RTS/CTS flow control on or off, both halves
// together (the two mode variables always move into and out of mode 2 together).
// Runs with interrupts disabled.
void auto_flow(const UartPortState& p, int n, bool on) {
    if (kind_has_efr(UartType_[n - 1])) {
        uint8_t lcr = hal_inb(R(p, kLcr));
        hal_outb(R(p, kLcr), kLcrEnhanced);
        uint8_t efr = hal_inb(R(p, kEfr));
        hal_outb(R(p, kEfr), uint8_t(on ? (efr | kEfrAutoFlow) : (efr & ~kEfrAutoFlow)));
        hal_outb(R(p, kLcr), lcr);
    }
    uint8_t mcr = hal_inb(R(p, kMcr));
    hal_outb(R(p, kMcr), uint8_t(on ? (mcr | kMcrAutoFlow | kMcrRts) : (mcr & ~kMcrAutoFlow)));
}

// A mode change that lifts a hold starts the transmitter again when data is
// queued: the interrupt that would have done it has already come and gone.
void restart_tx(int n) {
    UartPortState& p = P(n);
    if (!DoUart[n - 3] || p.OutData.is_null() || out_empty(p)) return;
    uint16_t f = hal_save_disable();
    hal_outb(R(p, kIer), kIerRxTx);
    hal_restore(f);
}

// RTS mode 3: RTS follows the free input space (defined with the modem lines).
void check_input_buf_size(int n);

// An XOFF or XON of ours waits for the transmitter.
bool flow_byte_owed(UartPortState& p) { return p.NeedXoff || (p.SendXoff && input_free(p) > p.SizeToXon); }

// ---- service routine ----

// What the modem status service does with an MSR value read.
void take_msr(int n, uint8_t msr) {
    UartPortState& p = P(n);
    p.CurMsr = msr;
    p.bMsrChanged = 1;
    if (!has_modem(n) || !(msr & kMsrDeltaCts)) return;
    p.bCtsChanged = 1;
    p.CurCTS = int16_t(p.CurMsr & kMsrCts);
    if (p.CurCTS && (p.fCtsControlMode & 1) && !out_empty(p)) hal_outb(R(p, kIer), kIerRxTx);
}

void modem_status_service(int n) { take_msr(n, hal_inb(R(P(n), kMsr))); }

// A foreground MSR read clears the change bits before the service routine sees
// them; the change it carries is taken here, so that CTS gating never waits for
// an interrupt that will not come.
uint8_t read_msr(int n) {
    uint16_t f = hal_save_disable();
    uint8_t msr = hal_inb(R(P(n), kMsr));
    if (msr & kMsrDeltas) take_msr(n, msr);
    hal_restore(f);
    return msr;
}

void transmit_service(int n) {
    UartPortState& p = P(n);
    int flow = 0;
    if (p.bUseXonXoff) {
        if (p.NeedXoff) {
            hal_outb(R(p, kData), kXoff);
            p.SendXoff = 1;
            p.NeedXoff = 0;
            flow = 1;
        } else if (p.SendXoff && input_free(p) > p.SizeToXon) {
            hal_outb(R(p, kData), kXon);
            p.SendXoff = 0;
            flow = 1;
        }
        if (p.ReceiveXoff || out_empty(p)) {
            hal_outb(R(p, kIer), kIerRx);
            return;
        }
    }
    if (has_modem(n) && (p.fCtsControlMode & 1) && p.CurCTS == 0) {
        hal_outb(R(p, kIer), kIerRx);
        return;
    }
    if (out_empty(p) || p.OutData.is_null()) {
        hal_outb(R(p, kIer), kIerRx);
        return;
    }
    const uint16_t data = R(p, kData);
    RingTakeRun(out_ring(p), p.TxChunk - flow, [data](uint8_t b) { hal_outb(data, b); });
    if (out_empty(p)) hal_outb(R(p, kIer), kIerRx);
}

void receive_service(int n) {
    UartPortState& p = P(n);
    int count = 0;
    bool data_int = p.UartTimeout == 0;
    if (p.ComType == 850 || p.ComType == 950 || data_int) {
        if (p.ComType == 850)
            count = _850_GetFC(p.ComBase);
        else if (p.ComType == 950)
            count = _950_GetRFL(p.ComBase, p.ComAcr);
        else
            count = TriggerLevel[n - 1];
        if (count > 128) count = 128;
        // At a data interrupt one byte stays behind for the time-out, but never
        // the only one: a data interrupt that takes nothing would come back for ever.
        if (data_int && count > 1) --count;
        for (int i = 0; i < count; ++i) UartTmpData[i] = hal_inb(R(p, kData));
    } else {
        while (count < 128 && (hal_inb(R(p, kLsr)) & kLsrData)) UartTmpData[count++] = hal_inb(R(p, kData));
    }

    if (p.bUseXonXoff) {
        for (int i = 0; i < count; ++i) {
            uint8_t c = UartTmpData[i];
            if (c == kXoff) {
                p.ReceiveXoff = 1;
                // Our own XOFF or XON still has to go out while the peer holds us.
                if (!flow_byte_owed(p)) hal_outb(R(p, kIer), kIerRx);
            } else if (c == kXon) {
                p.ReceiveXoff = 0;
                if (!out_empty(p)) hal_outb(R(p, kIer), kIerRxTx);
            } else {
                UartInputFn fn = p.DoInputData;
                (fn ? fn : kDefaultInput[n - 3])(c);
            }
        }
        if (input_free(p) < p.SizeToXoff && !p.SendXoff && !p.NeedXoff) {
            p.NeedXoff = 1;
            hal_outb(R(p, kIer), kIerRxTx);
        }
        return;
    }

    if (p.InData.is_null()) {
        if (count) {
            p.ComErr = 1;
            p.lLostDataNo = p.lLostDataNo + uint32_t(count);
        }
        return;
    }
    int stored = RingWrite(in_ring(p), UartTmpData, count);
    if (stored < count) {
        p.ComErr = 1;
        p.lLostDataNo = p.lLostDataNo + uint32_t(count - stored);
    }
    if (has_modem(n) && p.fRtsControlMode == 3 && p.CurRTS != 0) check_input_buf_size(n);
}

void line_status_service(int n) {
    UartPortState& p = P(n);
    uint8_t lsr = hal_inb(R(p, kLsr));
    p.LsrError = lsr;
    if (lsr & kLsrOverrun) p.lLostDataNo = p.lLostDataNo + 1;
    if (lsr & kLsrBreak) {
        p.bGetBreak = 1;
        if (lsr & kLsrData) hal_inb(R(p, kData));  // the break's NUL
    }
}

void uart_service(int n) {
    UartPortState& p = P(n);
    switch (hal_inb(R(p, kIir)) & kIirCause) {
        case kIirModem:
            modem_status_service(n);
            break;
        case kIirTx:
            transmit_service(n);
            break;
        case kIirRx:
            p.UartTimeout = 0;
            receive_service(n);
            break;
        case kIirRxTimeout:
            p.UartTimeout = 1;
            receive_service(n);
            break;
        case kIirLine:
            line_status_service(n);
            break;
        default:
            break;
    }
}

// ---- shared interrupt lines ----

// Interrupts stay off even when the hooks are called on their own: an interrupt between the
// vector's two words would jump through a half-written vector.
void install_isr(int n) {
    UartPortState& o = line_owner(n);
    const PortInfo& info = I(n);
    uint16_t f = hal_save_disable();
    o.OldVect = GetIntVect(info.vector);
    SetIntVect(info.vector, hal_isr_address(kPairIsr[(n - 3) % 3]));
    o.SavedIntCtrl = hal_inw(info.line_ctrl);
    hal_outb(info.line_ctrl, kLineLevelPrio5);
    hal_restore(f);
}

void restore_isr(int n) {
    UartPortState& o = line_owner(n);
    if (o.OldVect.is_null()) return;
    const PortInfo& info = I(n);
    uint16_t f = hal_save_disable();
    SetIntVect(info.vector, o.OldVect);
    hal_outw(info.line_ctrl, o.SavedIntCtrl);
    o.OldVect = FarPtr();
    hal_restore(f);
}

void pair_isr(int lower) {
    if (UartServiceFn s = DoUart[lower - 3]) s();
    if (UartServiceFn s = DoUart[lower]) s();
    hal_outw(kEoi, I(lower).vector);
}

// ---- open and close ----

int set_baudrate(int n, uint32_t baud) {
    if (baud < 15 || baud > 921600) return kErrBaudRate;
    UartPortState& p = P(n);
    uint16_t divisor = LongDiv(921600, baud);
    uint16_t f = hal_save_disable();
    uint8_t lcr = hal_inb(R(p, kLcr));
    hal_outb(R(p, kLcr), kLcrDlab8N1);
    hal_outw(R(p, kData), divisor);
    hal_outb(R(p, kLcr), lcr);
    hal_restore(f);
    return 0;
}

int set_data_format(int n, int data, int parity, int stop) {
    static const uint8_t kParity[5] = {0x00, 0x18, 0x08, 0x28, 0x38};
    if (data < 5 || data > 8) return kErrDataBits;
    if (parity < 0 || parity > 4) return kErrParity;
    if (stop != 1 && stop != 2) return kErrStopBits;
    UartPortState& p = P(n);
    uint8_t lcr = uint8_t((data - 5) | kParity[parity] | (stop == 2 ? kLcrTwoStop : 0));
    uint16_t f = hal_save_disable();
    hal_outb(R(p, kLcr), lcr);
    hal_restore(f);
    return 0;
}

int set_trigger_level(int n, int level) {
    UartPortState& p = P(n);
    if (p.ComType == 950 || p.ComType == 850) {
        if (level > 127) level = 127;
        if (level < 1) level = 1;
        if (p.ComType == 950) {
            WriteIcr(p.ComBase, 5, level);
        } else {
            uint16_t f = hal_save_disable();
            hal_outb(R(p, kFcr), kFcrOn);
            uint8_t lcr = hal_inb(R(p, kLcr));
            hal_outb(R(p, kLcr), kLcrEnhanced);
            uint8_t fctr = hal_inb(R(p, kFctr));
            hal_outb(R(p, kFctr), uint8_t(fctr | kFctrTriggers));
            hal_outb(R(p, kTrigger), uint8_t(level));
            hal_outb(R(p, kLcr), lcr);
            hal_restore(f);
        }
    } else {
        int bits;
        switch (level) {
            case 1:
                bits = 0;
                break;
            case 4:
                bits = 1;
                break;
            case 8:
                bits = 2;
                break;
            case 14:
                bits = 3;
                break;
            default:
                return kErrTriggerLevel;
        }
        p.ComFcr = uint8_t((p.ComFcr & 0x0F) | (bits << 6));
        hal_outb(R(p, kFcr), p.ComFcr);
    }
    TriggerLevel[n - 1] = int16_t(level);
    return 0;
}

int restore_com(int n);

// The UART's kind, with the transmit burst and, on an OX16C950, its RS-485 half-duplex mode.
void take_kind(int n) {
    UartPortState& p = P(n);
    if (Is16c850(p.ComBase)) {
        p.ComType = UartType_[n - 1] = 850;
        p.TxChunk = 128;
    } else if (IsOX16c950(p.ComBase)) {
        p.ComType = UartType_[n - 1] = 950;
        p.TxChunk = 128;
        WriteIcr(p.ComBase, 4, 1);  // TTL: transmitter interrupt when the FIFO is empty
        p.ComAcr = SetRs485HalfDuplexMode(p.ComBase, 1);
    } else {
        p.ComType = UartType_[n - 1] = 550;
        p.TxChunk = 16;
    }
}

// The registers that RestoreCom_n puts back; the divisor latch is left open.
void save_registers(UartPortState& p) {
    uint8_t lcr = hal_inb(R(p, kLcr));
    p.SavedLcr = lcr;
    // IER is only readable with the divisor latch closed.
    if (lcr & kLcrDlab) hal_outb(R(p, kLcr), uint8_t(lcr & ~kLcrDlab));
    p.SavedIer = hal_inb(R(p, kIer));
    hal_outb(R(p, kLcr), kLcrDlab);
    p.SavedDivisor = hal_inw(R(p, kData));
}

int set_line(int n, uint32_t baud, int data, int parity, int stop) {
    UartPortState& p = P(n);
    int r = set_baudrate(n, baud);
    if (r == 0) r = set_data_format(n, data, parity, stop);
    // A refused line leaves the divisor latch closed, so that the data and IER registers stay reachable.
    if (r != 0) hal_outb(R(p, kLcr), uint8_t(p.SavedLcr & ~kLcrDlab));
    return r;
}

// Gives back the block a ring pointer holds (cleared at once, so a failed allocation leaves
// no pointer to freed memory behind) and takes a new one.
bool take_block(FarPtr& ring, int16_t size) {
    if (!ring.is_null()) {
        hal_farfree(ring);
        ring = FarPtr();
    }
    ring = hal_farmalloc(uint16_t(size));
    return !ring.is_null();
}

int take_rings(UartPortState& p) {
    // The old indexes may lie beyond the new rings: a failed allocation must leave
    // nothing to read on a port that is not open, nor an index past its block.
    RingClear(in_ring(p));
    RingClear(out_ring(p));
    p.InRingSize = p.InBufSize;
    p.OutRingSize = p.OutBufSize;
    if (!take_block(p.InData, p.InBufSize) || !take_block(p.OutData, p.OutBufSize)) return kErrNoMemory;
    if (p.ThresholdsPending) {
        p.SizeToXoff = int16_t(p.InBufSize / 4);
        p.SizeToXon = int16_t(p.InBufSize / 2);
        p.ThresholdsPending = 0;
    }
    return kOk;
}

// FIFOs, modem lines and flow modes as an open port starts, then the pair's handler and the
// port's service routine; runs with interrupts disabled.
void start_port(int n) {
    UartPortState& p = P(n);
    p.ComFcr = kFcrOpen;
    hal_outb(R(p, kFcr), uint8_t(p.ComFcr | kFcrClearRx | kFcrClearTx));
    set_trigger_level(n, (p.ComType == 850 || p.ComType == 950) ? 64 : 8);
    hal_outb(R(p, kMcr), kMcrDtr | kMcrRts | kMcrOut2);
    // The enhanced register keeps an automatic flow control left on by an earlier open; modes 0 leave it off.
    if (kind_has_efr(p.ComType)) auto_flow(p, n, false);
    if (has_modem(n)) {
        p.CurRTS = 1;
        p.CurCTS = int16_t(hal_inb(R(p, kMsr)) & kMsrCts);
        p.bCtsChanged = 0;
        p.fRtsControlMode = 0;
        p.fCtsControlMode = 0;
    }
    p.bUseXonXoff = 0;
    hal_outb(R(p, kIer), 0);
    int partner = I(n).partner;
    if (!DoUart[n - 3] && !DoUart[partner - 3]) {
        hal_outb(R(P(partner), kIer), 0);
        install_isr(n);
    }
    if (!DoUart[n - 3]) DoUart[n - 3] = kService[n - 3];
    hal_outb(R(p, kIer), kIerRx);
}

int install_com(int n, uint32_t baud, int data, int parity, int stop) {
    UartPortState& p = P(n);
    // Opening an open port closes it first: its rings are not freed under a live
    // service routine, and the registers saved at the first open stay the ones restored.
    if (DoUart[n - 3]) restore_com(n);
    take_kind(n);
    save_registers(p);
    int r = set_line(n, baud, data, parity, stop);
    if (r != kOk) return r;
    p.ComErr = 0;
    r = take_rings(p);
    if (r != kOk) return r;
    uint16_t f = hal_save_disable();
    start_port(n);
    hal_restore(f);
    return kOk;
}

int restore_com(int n) {
    UartPortState& p = P(n);
    uint16_t f = hal_save_disable();
    if (!DoUart[I(n).partner - 3]) restore_isr(n);
    DoUart[n - 3] = nullptr;
    hal_outb(R(p, kLcr), kLcrDlab);
    hal_outw(R(p, kData), p.SavedDivisor);
    hal_outb(R(p, kLcr), uint8_t(p.SavedLcr & ~kLcrDlab));
    hal_outb(R(p, kIer), p.SavedIer);
    if (!p.InData.is_null()) {
        hal_farfree(p.InData);
        p.InData = FarPtr();
    }
    if (!p.OutData.is_null()) {
        hal_farfree(p.OutData);
        p.OutData = FarPtr();
    }
    hal_restore(f);
    return 0;
}

// ---- per-port calls ----

int to_com(int n, int ch) {
    UartPortState& p = P(n);
    if (p.OutData.is_null()) return kErrTimeout;
    uint32_t start = GetTimeTicks();
    while (RingPut(out_ring(p), uint8_t(ch)) != 0)
        if (GetTimeTicks() - start > p.ComTimeout) return kErrTimeout;
    if (!(p.bUseXonXoff && p.ReceiveXoff)) hal_outb(R(p, kIer), kIerRxTx);
    return 0;
}

int to_com_bufn(int n, const char* buf, int count) {
    UartPortState& p = P(n);
    if (!buf || count <= 0 || p.OutData.is_null()) return 0;
    int done = RingWrite(out_ring(p), reinterpret_cast<const uint8_t*>(buf), count);
    if (done > 0) {
        uint16_t f = hal_save_disable();
        hal_outb(R(p, kIer), kIerRxTx);
        hal_restore(f);
    }
    while (done < count && to_com(n, buf[done]) == 0) ++done;
    return done;
}

void after_read(int n) {
    UartPortState& p = P(n);
    if (p.bUseXonXoff) {
        if (p.SendXoff) {
            uint16_t f = hal_save_disable();
            if (input_free(p) > p.SizeToXon) hal_outb(R(p, kIer), kIerRxTx);
            hal_restore(f);
        }
    } else if (has_modem(n) && p.fRtsControlMode == 3 && p.CurRTS == 0) {
        check_input_buf_size(n);
    }
}

int read_comn(int n, char* buf, int count) {
    UartPortState& p = P(n);
    int got = RingRead(in_ring(p), buf, count);
    if (got == 0) return 0;
    after_read(n);
    p.ComErr = 0;
    return got;
}

int is_com(int n) {
    UartPortState& p = P(n);
    // A closed port keeps its indexes, but no byte can be read from it any more.
    if (p.InData.is_null()) return 0;
    if (p.ComErr) return kErrReceive;
    return RingEmpty(in_ring(p)) ? 0 : 1;
}

int read_com(int n) {
    UartPortState& p = P(n);
    int c = RingGet(in_ring(p));
    if (c < 0) return kErrNoData;
    p.ComErr = 0;
    after_read(n);
    return c;
}

void set_buffer_size(int n, int in_size, int out_size) {
    // A ring needs 2 bytes to hold one; indexes are 16-bit signed.
    if (in_size < 2 || in_size > 32767 || out_size < 2 || out_size > 32767) return;
    UartPortState& p = P(n);
    p.InBufSize = int16_t(in_size);
    p.OutBufSize = int16_t(out_size);
    // The service routine measures the ring in use against the thresholds: thresholds
    // of a larger ring would hold the peer for good.
    if (!p.InData.is_null() || !p.OutData.is_null()) {
        p.ThresholdsPending = 1;
        return;
    }
    p.SizeToXoff = int16_t(in_size / 4);
    p.SizeToXon = int16_t(in_size / 2);
}

void clear_tx_buffer(int n) {
    UartPortState& p = P(n);
    uint16_t f = hal_save_disable();
    RingClear(out_ring(p));
    hal_outb(R(p, kFcr), uint8_t(p.ComFcr | kFcrClearTx));
    hal_restore(f);
}

int tx_free(int n) {
    UartPortState& p = P(n);
    if (p.OutData.is_null()) return 0;
    uint16_t f = hal_save_disable();
    int16_t v = int16_t(RingFree(out_ring(p)));
    hal_restore(f);
    return v;
}

void set_xon_xoff(int n, int on) {
    UartPortState& p = P(n);
    p.bUseXonXoff = uint8_t(on);
    if (uint8_t(on)) {
        p.ReceiveXoff = 0;
        p.NeedXoff = 0;
        p.SendXoff = 0;
    }
    restart_tx(n);  // data held by the peer's XOFF goes out once XON/XOFF is off
}

int default_input(int n, int ch) {
    UartPortState& p = P(n);
    if (RingPut(in_ring(p), uint8_t(ch)) != 0) {
        p.lLostDataNo = p.lLostDataNo + 1;
        p.ComErr = 1;
        return 1;
    }
    return 0;
}

// ---- modem lines (COM3-5) ----

void check_input_buf_size(int n) {
    UartPortState& p = P(n);
    int16_t avail = input_free(p);
    if (p.CurRTS == 0) {
        if (avail > p.SizeToXon) {
            uint16_t f = hal_save_disable();
            p.CurRTS = 1;
            hal_outb(R(p, kMcr), uint8_t(hal_inb(R(p, kMcr)) | kMcrRts));
            hal_restore(f);
        }
    } else if (avail < p.SizeToXoff) {
        uint16_t f = hal_save_disable();
        p.CurRTS = 0;
        hal_outb(R(p, kMcr), uint8_t(hal_inb(R(p, kMcr)) & ~kMcrRts));
        hal_restore(f);
    }
}

// The service routine changes MCR too (RTS mode 3), so every change is made with interrupts off.
void set_rts(int n, bool on) {
    UartPortState& p = P(n);
    uint16_t f = hal_save_disable();
    mcr_change(p, on ? kMcrRts : 0, on ? 0 : kMcrRts);
    p.CurRTS = on ? 1 : 0;
    hal_restore(f);
}

void set_dtr(int n, bool on) { mcr_change(P(n), on ? kMcrDtr : 0, on ? 0 : kMcrDtr); }

// One half's mode: 2 puts both halves into the UART's automatic flow control; any other
// mode takes it off, and the other half leaves mode 2 with it. Runs with interrupts disabled.
void set_flow_mode(int n, int mode, volatile int16_t& mine, volatile int16_t& other) {
    mine = int16_t(mode);
    if (mode == 2) {
        other = 2;
        auto_flow(P(n), n, true);
    } else {
        auto_flow(P(n), n, false);
        if (other == 2) other = int16_t(mode);
    }
}

void set_cts_mode(int n, int mode) {
    if (mode < 0 || mode > 3) return;
    UartPortState& p = P(n);
    uint16_t f = hal_save_disable();
    set_flow_mode(n, mode, p.fCtsControlMode, p.fRtsControlMode);
    hal_restore(f);
    restart_tx(n);  // data held by CTS goes out once CTS is no longer looked at
}

void set_rts_mode(int n, int mode) {
    if (mode < 0 || mode > 3) return;
    UartPortState& p = P(n);
    uint16_t f = hal_save_disable();
    set_flow_mode(n, mode, p.fRtsControlMode, p.fCtsControlMode);
    if (mode == 3 && p.CurRTS == 0 && input_free(p) >= p.InRingSize / 2 && !p.InData.is_null()) {
        p.CurRTS = 1;
        hal_outb(R(p, kMcr), uint8_t(hal_inb(R(p, kMcr)) | kMcrRts));
    }
    hal_restore(f);
    restart_tx(n);  // leaving mode 2 may leave CTS unlooked at
}

void set_dtr_mode(int n, int mode) {
    if (mode < 0 || mode > 3 || mode == 2) return;
    UartPortState& p = P(n);
    p.fDtrControlMode = int16_t(mode);
    if (mode == 3 && p.CurDTR == 0 && !p.InData.is_null() && input_free(p) >= p.InRingSize / 2) {
        p.CurDTR = 1;
        mcr_change(p, kMcrDtr, 0);
    }
}

}  // namespace

// ---- state ----

namespace {
// The start values of a freshly loaded program: the members' own, and each port's base and handler.
#define KELM_UART_START(n) \
    { .ComBase = uint16_t(0x10 + 8 * ((n)-3)), .DoInputData = DefaultInputData_##n }
const UartPortState kStart[6] = {KELM_UART_START(3), KELM_UART_START(4), KELM_UART_START(5),
                                 KELM_UART_START(6), KELM_UART_START(7), KELM_UART_START(8)};
#undef KELM_UART_START
}  // namespace

UartPortState UartPort[6] = {kStart[0], kStart[1], kStart[2], kStart[3], kStart[4], kStart[5]};
UartServiceFn volatile DoUart[6] = {};
uint8_t UartTmpData[128];
const uint16_t IntNoToIntVectNo[7] = {0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x0A, 0x0B};
const uint16_t IntControlPort[7] = {0xFF38, 0xFF3A, 0xFF3C, 0xFF3E, 0xFF40, 0xFF34, 0xFF36};
FarPtr OldIntVectByIntNo[7];

void Com38ResetModuleData() {
    for (int i = 0; i < 6; ++i) {
        UartPort[i] = kStart[i];
        DoUart[i] = nullptr;
    }
    for (uint8_t& b : UartTmpData) b = 0;
    for (FarPtr& v : OldIntVectByIntNo) v = FarPtr();
}

#define KELM_UART_STATE_DEFS(n)                                          \
    volatile uint16_t& ComTimeout_##n = UartPort[(n)-3].ComTimeout;      \
    uint16_t& ComBase_##n = UartPort[(n)-3].ComBase;                     \
    volatile int16_t& InInIdx_##n = UartPort[(n)-3].InInIdx;             \
    volatile int16_t& InOutIdx_##n = UartPort[(n)-3].InOutIdx;           \
    volatile int16_t& OutInIdx_##n = UartPort[(n)-3].OutInIdx;           \
    volatile int16_t& OutOutIdx_##n = UartPort[(n)-3].OutOutIdx;         \
    volatile uint8_t& ComErr_##n = UartPort[(n)-3].ComErr;               \
    FarPtr& InData_##n = UartPort[(n)-3].InData;                         \
    FarPtr& OutData_##n = UartPort[(n)-3].OutData;                       \
    volatile int16_t& InBufSize_##n = UartPort[(n)-3].InBufSize;         \
    volatile int16_t& OutBufSize_##n = UartPort[(n)-3].OutBufSize;       \
    volatile uint8_t& UartTimeout_##n = UartPort[(n)-3].UartTimeout;     \
    volatile int16_t& SizeToXoff_##n = UartPort[(n)-3].SizeToXoff;       \
    volatile int16_t& SizeToXon_##n = UartPort[(n)-3].SizeToXon;         \
    volatile uint8_t& ReceiveXoff_##n = UartPort[(n)-3].ReceiveXoff;     \
    volatile uint8_t& NeedXoff_##n = UartPort[(n)-3].NeedXoff;           \
    volatile uint8_t& SendXoff_##n = UartPort[(n)-3].SendXoff;           \
    volatile uint8_t& bUseXonXoff_##n = UartPort[(n)-3].bUseXonXoff;     \
    volatile uint8_t& ComFcr_##n = UartPort[(n)-3].ComFcr;               \
    volatile int16_t& TxChunk_##n = UartPort[(n)-3].TxChunk;             \
    volatile int16_t& ComType_##n = UartPort[(n)-3].ComType;             \
    volatile uint32_t& lLostDataNo_##n = UartPort[(n)-3].lLostDataNo;    \
    UartInputFn volatile& DoInputData_##n = UartPort[(n)-3].DoInputData; \
    volatile uint32_t& ComInCount_##n = UartPort[(n)-3].ComInCount;      \
    volatile uint32_t& ComOutCount_##n = UartPort[(n)-3].ComOutCount;    \
    volatile int16_t& bGetBreak_##n = UartPort[(n)-3].bGetBreak;         \
    volatile int16_t& bMsrChanged_##n = UartPort[(n)-3].bMsrChanged;     \
    volatile int16_t& LsrError_##n = UartPort[(n)-3].LsrError;           \
    volatile uint8_t& ComAcr_##n = UartPort[(n)-3].ComAcr;               \
    volatile uint8_t& SavedIer_##n = UartPort[(n)-3].SavedIer;           \
    volatile uint8_t& SavedLcr_##n = UartPort[(n)-3].SavedLcr;           \
    volatile uint16_t& SavedDivisor_##n = UartPort[(n)-3].SavedDivisor;  \
    volatile int16_t& CurMsr_##n = UartPort[(n)-3].CurMsr;               \
    UartServiceFn volatile& DoUart_##n = DoUart[(n)-3];

#define KELM_UART_MODEM_STATE_DEFS(n)                                        \
    volatile int16_t& fDsrControlMode_##n = UartPort[(n)-3].fDsrControlMode; \
    volatile int16_t& fDtrControlMode_##n = UartPort[(n)-3].fDtrControlMode; \
    volatile int16_t& CurDTR_##n = UartPort[(n)-3].CurDTR;                   \
    FarPtr& OldVect_##n = UartPort[(n)-3].OldVect;                           \
    volatile int16_t& fCtsControlMode_##n = UartPort[(n)-3].fCtsControlMode; \
    volatile int16_t& fRtsControlMode_##n = UartPort[(n)-3].fRtsControlMode; \
    volatile int16_t& CurCTS_##n = UartPort[(n)-3].CurCTS;                   \
    volatile int16_t& CurRTS_##n = UartPort[(n)-3].CurRTS;                   \
    volatile int16_t& bCtsChanged_##n = UartPort[(n)-3].bCtsChanged;         \
    volatile uint16_t& SavedIntCtrl_##n = UartPort[(n)-3].SavedIntCtrl;

// ---- entry points ----

#define KELM_UART_CALL_DEFS(n)                                                                               \
    int SetBaudrate_##n(uint32_t baud) { return set_baudrate(n, baud); }                                     \
    int SetDataFormat_##n(int data, int parity, int stop) { return set_data_format(n, data, parity, stop); } \
    int InstallCom_##n(uint32_t baud, int data, int parity, int stop) {                                      \
        return install_com(n, baud, data, parity, stop);                                                     \
    }                                                                                                        \
    int RestoreCom_##n() { return restore_com(n); }                                                          \
    int ToCom_##n(int ch) { return to_com(n, ch); }                                                          \
    int ToComBufn_##n(const char* buf, int count) { return to_com_bufn(n, buf, count); }                     \
    int ToComStr_##n(const char* s) { return s ? to_com_bufn(n, s, int(std::strlen(s))) : 0; }               \
    int ReadComn_##n(char* buf, int count) { return read_comn(n, buf, count); }                              \
    int IsCom_##n() { return is_com(n); }                                                                    \
    int ReadCom_##n() { return read_com(n); }                                                                \
    void SetComTimeout_##n(uint16_t ticks) { UartPort[(n)-3].ComTimeout = ticks; }                           \
    void SetXonXoffControlMode_##n(int on) { set_xon_xoff(n, on); }                                          \
    void SetComPortBufferSize_##n(int in_size, int out_size) { set_buffer_size(n, in_size, out_size); }      \
    void ClearTxBuffer_##n() { clear_tx_buffer(n); }                                                         \
    int GetTxBufferFreeSize_##n() { return tx_free(n); }                                                     \
    int GetInputBufFreeSize_##n() { return input_free(UartPort[(n)-3]); }                                    \
    int SetComFifoTriggerLevel_##n(int level) { return set_trigger_level(n, level); }                        \
    int GetComFifoTriggerLevel_##n() { return TriggerLevel[(n)-1]; }                                         \
    void InstallComInputData_##n(UartInputFn fn) { UartPort[(n)-3].DoInputData = fn; }                       \
    int DefaultInputData_##n(int ch) { return default_input(n, ch); }                                        \
    void CheckXonXoff_##n() {                                                                                \
        uint16_t f = hal_save_disable();                                                                     \
        if (input_free(UartPort[(n)-3]) > UartPort[(n)-3].SizeToXon)                                         \
            hal_outb(uint16_t(UartPort[(n)-3].ComBase + kIer), kIerRxTx);                                    \
        hal_restore(f);                                                                                      \
    }                                                                                                        \
    void UartService_##n() { uart_service(n); }

#define KELM_UART_MODEM_CALL_DEFS(n)                                                              \
    void SetDtrActive_##n() { set_dtr(n, true); }                                                 \
    void SetDtrInactive_##n() { set_dtr(n, false); }                                              \
    int GetDsrStatus_##n() { return (read_msr(n) & kMsrDsr) ? 1 : 0; }                            \
    void SetDsrControlMode_##n(int mode) {                                                        \
        if (mode == 0 || mode == 1 || mode == 3) UartPort[(n)-3].fDsrControlMode = int16_t(mode); \
    }                                                                                             \
    int GetDsrControlMode_##n() { return UartPort[(n)-3].fDsrControlMode; }                       \
    void SetDtrControlMode_##n(int mode) { set_dtr_mode(n, mode); }                               \
    int GetDtrControlMode_##n() { return UartPort[(n)-3].fDtrControlMode; }                       \
    void SetRtsActive_##n() { set_rts(n, true); }                                                 \
    void SetRtsInactive_##n() { set_rts(n, false); }                                              \
    int GetCtsStatus_##n() { return read_msr(n) & kMsrCts; }                                      \
    void SetCtsControlMode_##n(int mode) { set_cts_mode(n, mode); }                               \
    int GetCtsControlMode_##n() { return UartPort[(n)-3].fCtsControlMode; }                       \
    void SetRtsControlMode_##n(int mode) { set_rts_mode(n, mode); }                               \
    int GetRtsControlMode_##n() { return UartPort[(n)-3].fRtsControlMode; }                       \
    void CheckInputBufSize_##n() { check_input_buf_size(n); }                                     \
    void __InstallUartIsr_##n() { install_isr(n); }                                               \
    void __RestoreUartIsr_##n() { restore_isr(n); }                                               \
    void Uart_Isr_##n() { pair_isr(n); }

KELM_UART_STATE_DEFS(3)
KELM_UART_STATE_DEFS(4)
KELM_UART_STATE_DEFS(5)
KELM_UART_STATE_DEFS(6)
KELM_UART_STATE_DEFS(7)
KELM_UART_STATE_DEFS(8)
KELM_UART_MODEM_STATE_DEFS(3)
KELM_UART_MODEM_STATE_DEFS(4)
KELM_UART_MODEM_STATE_DEFS(5)
KELM_UART_CALL_DEFS(3)
KELM_UART_CALL_DEFS(4)
KELM_UART_CALL_DEFS(5)
KELM_UART_CALL_DEFS(6)
KELM_UART_CALL_DEFS(7)
KELM_UART_CALL_DEFS(8)
KELM_UART_MODEM_CALL_DEFS(3)
KELM_UART_MODEM_CALL_DEFS(4)
KELM_UART_MODEM_CALL_DEFS(5)

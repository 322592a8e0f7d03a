/*
 * Simulates the clock chip's serial protocol and calendar directly on an image owned by the
 * caller, which is also what gets saved. Pin changes drive a small state machine: raising CE
 * starts a command, rising clock edges take bits in, and falling edges put read data out. No event
 * ticks the calendar; it catches up with virtual time when CE rises or an accessor asks. The host
 * time stamped in the image lets the constructor add the time that passed between runs.
 */
#include "sim/chips/ds1302.h"

#include <cstring>
#include <ctime>

namespace sim {

namespace {
// Callers mask off flag bits such as clock halt first; 0x59 gives 5 x 10 + 9 = 59.
int from_bcd(uint8_t x) { return (x >> 4) * 10 + (x & 0x0F); }
uint8_t to_bcd(int n) { return uint8_t(((n / 10) << 4) | (n % 10)); }
int days_in_month(int month, int year) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // A program can write any month value; this keeps the table index in range.
    if (month < 1 || month > 12) return 31;
    if (month == 2 && year % 4 == 0) return 29;  // the chip's years 00-99 stand for 2000-2099
    return days[month - 1];
}
constexpr char kMagic[8] = {'D', 'S', '1', '3', '0', '2', 0, 1};
// Limits the day loop in advance() to 200 x 366 = 73,200 passes, however old the image is.
constexpr uint64_t kMaxCatchUp = 200ull * 366 * 86400;
// The image: the mark, the registers, the RAM, the host time (seconds, 64 bits).
constexpr size_t kRegsAt = 8, kRamAt = kRegsAt + Ds1302::kClockRegs, kTimeAt = kRamAt + Ds1302::kRam;
static_assert(kTimeAt + 8 == Ds1302::kImageSize);
// Host times an image can hold: from 1970 to the end of the year 9999.
constexpr int64_t kLatestTime = 253402300799;

// Copied bytewise, so the field needs no alignment; it is in the host's byte order.
int64_t image_time(const uint8_t* image) {
    int64_t t;
    std::memcpy(&t, image + kTimeAt, sizeof t);
    return t;
}
}  // namespace

Ds1302::Ds1302(Machine& m, Pio& pio, Pins pins, uint8_t* image)
    : m_(m),
      pio_(pio),
      pins_(pins),
      driver_(pio.add_driver()),
      image_(image),
      regs_(image + kRegsAt),
      ram_(image + kRamAt) {
    last_tick_ = m_.now();
    int64_t saved = image_time(image_), now = int64_t(std::time(nullptr));
    // If the host clock was set back, the calendar stays as saved. A halted clock gains nothing
    // either, as advance() returns at once.
    if (now > saved) advance(uint64_t(now - saved));
    pio.attach(this, (1u << pins.ce) | (1u << pins.io) | (1u << pins.sclk));
    // The starting levels are not edges; they are what the first pin change is compared with.
    ce_ = pio.level(pins.ce);
    sclk_ = pio.level(pins.sclk);
}

void Ds1302::fresh(uint8_t* image) {
    // As the controller leaves the factory: 2026-01-01 12:00:00, Thursday
    // (day 5 with Sunday as 1), 24-hour mode, running, writes allowed.
    static constexpr uint8_t kFactory[kClockRegs] = {0x00, 0x00, 0x12, 0x01, 0x01, 0x05, 0x26, 0x00, 0x5C};
    std::memset(image, 0, kImageSize);
    std::memcpy(image, kMagic, sizeof kMagic);
    std::memcpy(image + kRegsAt, kFactory, sizeof kFactory);
    // Stamping the present means that a new image does not gain time since 1970 when it is first
    // loaded.
    int64_t now = int64_t(std::time(nullptr));
    std::memcpy(image + kTimeAt, &now, sizeof now);
}

// An empty string means the image is accepted; otherwise the text says what is wrong with it.
std::string Ds1302::check(const uint8_t* image, size_t size) {
    if (size != kImageSize || std::memcmp(image, kMagic, sizeof kMagic) != 0)
        return "does not start with the clock chip's mark";
    int64_t t = image_time(image);
    // Within these bounds the constructor's now - saved cannot overflow.
    if (t < 0 || t > kLatestTime)
        return "holds a saved time of " + std::to_string(t) + " s, outside 0 to " + std::to_string(kLatestTime) +
               " (1970 to 9999)";
    return {};
}

void Ds1302::stamp() {
    int64_t now = int64_t(std::time(nullptr));
    std::memcpy(image_ + kTimeAt, &now, sizeof now);
}

// The stamp is renewed even if no whole second was due or the clock is halted, so the next run
// counts from here.
void Ds1302::keep_time() {
    catch_up();
    stamp();
}

void Ds1302::release() { pio_.drive(driver_, pins_.io, true); }

void Ds1302::catch_up() {
    Time now = m_.now();
    if (regs_[0] & 0x80) {  // clock halted: the oscillator is stopped
        // Moving the mark along keeps halted time from being added once the clock runs again.
        last_tick_ = now;
        return;
    }
    if (now < last_tick_) last_tick_ = now;
    uint64_t n = (now - last_tick_) / kSec;
    if (n) {
        advance(n);
        // Only whole seconds are used up: after 2.7 s the calendar moves by 2 and the 0.7 s counts
        // towards the next call.
        last_tick_ += n * kSec;
    }
}

void Ds1302::advance(uint64_t seconds) {
    if (regs_[0] & 0x80) return;
    if (seconds > kMaxCatchUp) seconds = kMaxCatchUp;
    // Whole days leave the time of day as it is.
    for (; seconds >= 86400; seconds -= 86400) add_day();
    // At most 86,399 single steps remain. 90,000 s, for example, is one add_day() and 3,600 ticks.
    for (; seconds; --seconds) tick_second();
    stamp();
}

void Ds1302::tick_second() {
    int s = from_bcd(regs_[0] & 0x7F) + 1;
    if (s < 60) {
        regs_[0] = uint8_t((regs_[0] & 0x80) | to_bcd(s));
        return;
    }
    regs_[0] &= 0x80;
    int mi = from_bcd(regs_[1] & 0x7F) + 1;
    if (mi < 60) {
        regs_[1] = to_bcd(mi);
        return;
    }
    regs_[1] = 0;
    if (regs_[2] & 0x80) {  // 12-hour mode: 1..12 with the PM bit
        int h = from_bcd(regs_[2] & 0x1F) + 1;
        uint8_t pm = regs_[2] & 0x20;
        bool new_day = false;
        // The half of the day flips on reaching 12, not on passing it: 11 AM becomes 12 PM on the
        // same date, 11 PM becomes 12 AM on the next, and 12 becomes 1 with the PM bit unchanged.
        if (h == 12) {
            new_day = pm != 0;  // 11:59:59 PM -> 12:00:00 AM
            pm ^= 0x20;
        }
        if (h > 12) h = 1;
        regs_[2] = uint8_t(0x80 | pm | to_bcd(h));
        if (new_day) add_day();
        return;
    }
    int h = from_bcd(regs_[2] & 0x3F) + 1;
    if (h < 24) {
        regs_[2] = to_bcd(h);
        return;
    }
    regs_[2] = 0;
    add_day();
}

void Ds1302::add_day() {
    int dow = regs_[5] & 0x07;
    // The weekday runs 1 to 7 independently of the date; a stored 0 moves to 1.
    regs_[5] = uint8_t(dow >= 7 ? 1 : dow + 1);
    int date = from_bcd(regs_[3] & 0x3F) + 1, month = from_bcd(regs_[4] & 0x1F), year = from_bcd(regs_[6]);
    // In year 24, 28 February goes to 29, since 24 % 4 is 0; the next day gives 30 > 29 and so 1
    // March. Year 99 wraps to 00.
    if (date > days_in_month(month, year)) {
        date = 1;
        if (++month > 12) {
            month = 1;
            year = (year + 1) % 100;
        }
    }
    regs_[3] = to_bcd(date);
    regs_[4] = to_bcd(month);
    regs_[6] = to_bcd(year);
}

uint8_t Ds1302::reg(int r) {
    catch_up();
    if (r < 0 || r >= kClockRegs) throw std::out_of_range("clock register");
    return regs_[r];
}

void Ds1302::set_reg(int r, uint8_t v) {
    catch_up();
    // This takes the same path as a serial write, so write protection blocks it too, except for
    // register 7.
    write_reg(false, r, v);
}

uint8_t Ds1302::read_reg(bool ram, int index) {
    if (ram) return index < kRam ? ram_[size_t(index)] : 0;
    // Clock bursts read the copy taken when CE rose, so a second that passes during the transfer
    // cannot mix old and new values.
    if (burst_) return snapshot_[size_t(index & 7)];
    if (index == 7) return regs_[7] & 0x80;
    return index < kClockRegs ? regs_[size_t(index)] : 0;
}

void Ds1302::write_reg(bool ram, int index, uint8_t v) {
    bool wp = regs_[7] & 0x80;
    // Handled ahead of the protection test, or a set write-protect bit could never be cleared
    // again.
    if (!ram && index == 7) {
        regs_[7] = v & 0x80;  // only the write-protect bit exists
        return;
    }
    // Protection covers the RAM as well as the clock registers.
    if (wp) return;
    if (ram) {
        if (index < kRam) ram_[size_t(index)] = v;
        return;
    }
    if (index >= kClockRegs) return;
    if (index == 0) {
        // Writing the seconds restarts the countdown chain; clearing the
        // halt bit starts the oscillator from this moment.
        last_tick_ = m_.now();
    }
    regs_[size_t(index)] = v;
    // The registers now hold a new time, so the saved host time must match it.
    stamp();
}

void Ds1302::output_bit() { pio_.drive(driver_, pins_.io, (out_byte_ >> out_bit_) & 1); }

void Ds1302::on_pins(uint32_t levels, uint32_t changed) {
    bool ce = (levels >> pins_.ce) & 1, sclk = (levels >> pins_.sclk) & 1, io = (levels >> pins_.io) & 1;
    bool ce_edge = (changed >> pins_.ce) & 1, sclk_edge = (changed >> pins_.sclk) & 1;
    bool was_sclk = sclk_;
    ce_ = ce;
    sclk_ = sclk;
    // A CE edge is handled alone: a clock change reported in the same call shifts no bit. Dropping
    // CE abandons a partly received byte.
    if (ce_edge) {
        if (ce) {
            catch_up();
            for (int i = 0; i < 8; ++i) snapshot_[size_t(i)] = i == 7 ? (regs_[7] & 0x80) : regs_[size_t(i)];
            state_ = State::Command;
            shift_ = 0;
            bits_ = 0;
        } else {
            state_ = State::Idle;
            release();
        }
        return;
    }
    if (!ce || !sclk_edge || sclk == was_sclk) return;

    if (sclk) {  // rising edge: the chip takes a bit
        if (state_ == State::Command) {
            // Bits arrive least significant first.
            shift_ = uint8_t(shift_ | (io << bits_));
            if (++bits_ < 8) return;
            cmd_ = shift_;
            last_cmd_ = shift_;
            ++commands_;
            shift_ = 0;
            bits_ = 0;
            if (!(cmd_ & 0x80)) {  // bit 7 must be 1 for any transfer
                state_ = State::Ignore;
                return;
            }
            ram_space_ = cmd_ & 0x40;
            // Command 0x81 reads clock register 0: bit 6 is clear, the address is 0 and bit 0 asks
            // for a read. 0xBF has address 31, which makes it a clock burst read.
            int a = (cmd_ >> 1) & 0x1F;
            burst_ = a == 31;
            index_ = burst_ ? 0 : a;
            if (cmd_ & 1) {
                state_ = State::Read;
                // Marks that no byte is loaded yet; the falling edge after the command's last bit
                // fetches it and shows bit 0.
                out_bit_ = -1;
            } else {
                state_ = State::Write;
            }
        } else if (state_ == State::Write) {
            shift_ = uint8_t(shift_ | (io << bits_));
            if (++bits_ < 8) return;
            uint8_t v = shift_;
            shift_ = 0;
            bits_ = 0;
            if (!burst_) {
                write_reg(ram_space_, index_, v);
                // A single write takes one byte; further clocks are ignored until CE rises again.
                state_ = State::Ignore;
            } else if (ram_space_) {
                write_reg(true, index_, v);
                if (++index_ >= kRam) state_ = State::Ignore;
            } else {
                // A clock burst is taken only when all eight registers arrive.
                burst_buf_[size_t(index_)] = v;
                if (++index_ == 8) {
                    bool wp = regs_[7] & 0x80;
                    if (!wp)
                        for (int i = 0; i < 7; ++i) write_reg(false, i, burst_buf_[size_t(i)]);
                    // The protect bit goes last, so a burst that sets it still stores the seven
                    // registers before it. If protection was already on, this is the only register
                    // that changes.
                    write_reg(false, 7, burst_buf_[7]);
                    state_ = State::Ignore;
                }
            }
        }
        return;
    }
    // Falling edge: during a read the chip shows the next bit, least significant first.
    if (state_ != State::Read) return;
    if (out_bit_ < 0 || out_bit_ == 7) {
        // A burst read wraps to index 0 after the last register or RAM byte; a single read repeats
        // its byte as long as clocks arrive.
        if (out_bit_ == 7 && burst_) index_ = (index_ + 1) % (ram_space_ ? kRam : 8);
        out_byte_ = read_reg(ram_space_, index_);
        out_bit_ = 0;
    } else {
        ++out_bit_;
    }
    output_bit();
}

}  // namespace sim

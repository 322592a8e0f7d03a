#include "lib/core/console.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "hal/hal.h"
#include "lib/core/number_text.h"

char PrintBuf[256];
char ScanLineBuf[81];
ConsoleState ConsoleModule;
int16_t& bLfMode = ConsoleModule.bLfMode;
char*& ScanBufPtr = ConsoleModule.ScanBufPtr;
int16_t& ScanBufLimit = ConsoleModule.ScanBufLimit;

void ConsoleResetModuleData() {
    ConsoleModule = ConsoleState{};
    for (char& c : PrintBuf) c = 0;
    for (char& c : ScanLineBuf) c = 0;
}

namespace {
constexpr int kBackspace = 8;
constexpr int kEnter = 13;

// Formats into PrintBuf; a longer text is cut at 255 characters, and the
// length returned is what the buffer holds.
int format_print(const char* fmt, va_list ap) {
    int n = std::vsnprintf(PrintBuf, sizeof PrintBuf, fmt, ap);
    if (n < 0) {
        PrintBuf[0] = 0;
        return 0;
    }
    return n < int(sizeof PrintBuf) ? n : int(sizeof PrintBuf) - 1;
}
}  // namespace

int Getch() { return int16_t(hal_key_read()); }

int Kbhit() {
    uint16_t key = 0;
    if (!hal_key_status(&key)) return 0;
    // A waiting key must never read as "no key": a low byte of 0 is reported one lower.
    if ((key & 0xFF) == 0) key = uint16_t(key - 1);
    return int16_t(key);
}

int Putch(int c) {
    if (c == 10 && bLfMode) hal_console_putc(13);
    hal_console_putc(uint8_t(c));
    return c & 0xFF;
}

int Puts(const char* s) {
    while (*s) Putch(uint8_t(*s++));
    return 0;
}

int Print(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int n = format_print(fmt, ap);
    va_end(ap);
    Puts(PrintBuf);
    return n;
}

int DummyPrint(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int n = format_print(fmt, ap);
    va_end(ap);
    return n;
}

int LineInput(char* buf, int maxlen) {
    int n = 0;
    int room = maxlen;
    while (room > 0) {
        int key = Getch() & 0xFF;
        if (key == kBackspace) {
            if (n > 0) {
                Puts("\b \b");
                --n;
                ++room;
            }
        } else if (key == kEnter) {
            Puts("\r\n");
            break;
        } else {
            Putch(key);
            buf[n++] = char(key);
            --room;
        }
    }
    buf[n] = 0;
    return n;
}

namespace {
bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex_digit(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

enum class Size { Char, Short, Int, Long, LongLong, LongDouble };

// One field of the line: at most `width` characters from `at`.
struct Field {
    char* at;
    int width;  // 0: no limit
    int n = 0;
    char peek(int ahead = 0) const {
        for (int i = n; i < n + ahead; ++i)  // what is taken is never the end
            if (at[i] == 0) return 0;
        return width == 0 || n + ahead < width ? at[n + ahead] : 0;
    }
    void take() { ++n; }
};

// Converts the field's text alone: its end is cut off for the call.
template <typename T, typename Convert>
T convert_field(const Field& f, Convert convert) {
    char kept = f.at[f.n];
    f.at[f.n] = 0;
    T v = convert(f.at);
    f.at[f.n] = kept;
    return v;
}

template <typename T>
void store_as(va_list* ap, T v) {
    *va_arg(*ap, T*) = v;
}

// Stores v into the variable of the conversion's size, cut to its width.
template <typename C, typename S, typename I, typename L, typename LL>
void store_integer(va_list* ap, Size size, LL v) {
    if (size == Size::Char) store_as(ap, static_cast<C>(v));
    if (size == Size::Short) store_as(ap, static_cast<S>(v));
    if (size == Size::Int) store_as(ap, static_cast<I>(v));
    if (size == Size::Long) store_as(ap, static_cast<L>(v));
    if (size == Size::LongLong || size == Size::LongDouble) store_as(ap, v);
}

// An integer as the C library reads it: sign, an optional 0x before
// hexadecimal digits (base 16, or base 0 where a leading 0 alone means octal),
// then digits. Its value is what the same text gives the C library's strtol.
bool scan_integer(char*& in, int width, int base, bool is_signed, va_list* ap, Size size, bool store) {
    Field f{in, width};
    if (f.peek() == '+' || f.peek() == '-') f.take();
    bool prefixed = false;
    if ((base == 16 || base == 0) && f.peek() == '0' && (f.peek(1) == 'x' || f.peek(1) == 'X')) {
        f.take();
        f.take();
        prefixed = true;
        base = 16;
    } else if (base == 0) {
        base = f.peek() == '0' ? 8 : 10;
    }
    int digits = 0;
    for (;; ++digits) {
        char c = f.peek();
        bool ok = base == 16 ? is_hex_digit(c) : base == 8 ? c >= '0' && c <= '7' : is_digit(c);
        if (!ok) break;
        f.take();
    }
    if (digits == 0 && !prefixed) return false;
    in += f.n;
    if (!store) return true;
    if (is_signed)
        store_integer<signed char, short, int, long, long long>(
            ap, size, convert_field<long long>(f, [&](const char* t) { return std::strtoll(t, nullptr, base); }));
    else
        store_integer<unsigned char, unsigned short, unsigned, unsigned long, unsigned long long>(
            ap, size,
            convert_field<unsigned long long>(f, [&](const char* t) { return std::strtoull(t, nullptr, base); }));
    return true;
}

// A floating-point number as the controller's C library reads it (see
// FloatTextLength): no "inf", "nan" or hexadecimal, and no value beyond the
// range of the variable.
bool scan_float(char*& in, int width, va_list* ap, Size size, bool store) {
    Field f{in, width};
    f.n = FloatTextLength(in, width);
    if (f.n == 0) return false;
    bool finite = true;
    if (size == Size::Long) {
        double v = convert_field<double>(f, [](const char* t) { return std::strtod(t, nullptr); });
        finite = std::isfinite(v);
        if (finite && store) store_as(ap, v);
    } else if (size == Size::LongDouble) {
        long double v = convert_field<long double>(f, [](const char* t) { return std::strtold(t, nullptr); });
        finite = std::isfinite(v);
        if (finite && store) store_as(ap, v);
    } else {
        float v = convert_field<float>(f, [](const char* t) { return std::strtof(t, nullptr); });
        finite = std::isfinite(v);
        if (finite && store) store_as(ap, v);
    }
    if (finite) in += f.n;
    return finite;
}

// Whether c is in the scan set that starts at `set` (after its '[') and ends
// at `end` (its closing ']').
bool in_set(const char* set, const char* end, char c) {
    bool invert = *set == '^';
    if (invert) ++set;
    bool found = false;
    for (const char* p = set; p < end; ++p) {
        if (p[1] == '-' && p + 2 < end) {
            if (uint8_t(c) >= uint8_t(p[0]) && uint8_t(c) <= uint8_t(p[2])) found = true;
            p += 2;
        } else if (*p == c) {
            found = true;
        }
    }
    return found != invert;
}

// The formatted scan of one line. Its numbers take the controller's syntax
// alone; otherwise it is the standard scan: the count of fields stored, or
// -1 when the line ends before the first of them.
int scan_line(char* in, const char* fmt, va_list ap_in) {
    va_list ap;
    va_copy(ap, ap_in);
    const char* start = in;
    int stored = 0;
    bool ended = false;  // the line ran out where the format wanted a character
    while (*fmt) {
        if (is_space(*fmt)) {
            while (is_space(*fmt)) ++fmt;
            while (is_space(*in)) ++in;
            continue;
        }
        if (*fmt != '%' || fmt[1] == '%') {
            if (*fmt == '%') {
                ++fmt;
                while (is_space(*in)) ++in;
            }
            if (*in == 0) ended = true;
            if (*in != *fmt) break;
            ++in;
            ++fmt;
            continue;
        }
        ++fmt;
        bool store = *fmt != '*';
        if (!store) ++fmt;
        int width = 0;
        while (is_digit(*fmt)) width = width * 10 + (*fmt++ - '0');
        Size size = Size::Int;
        if (fmt[0] == 'h' && fmt[1] == 'h') {
            size = Size::Char;
            fmt += 2;
        } else if (fmt[0] == 'l' && fmt[1] == 'l') {
            size = Size::LongLong;
            fmt += 2;
        } else if (fmt[0] == 'h' || fmt[0] == 'l' || fmt[0] == 'L') {
            size = fmt[0] == 'h' ? Size::Short : fmt[0] == 'l' ? Size::Long : Size::LongDouble;
            ++fmt;
        }
        char conv = *fmt;
        if (conv == 0) break;
        ++fmt;
        if (conv == 'n') {
            if (store) store_integer<signed char, short, int, long, long long>(&ap, size, (long long)(in - start));
            continue;
        }
        if (conv != 'c' && conv != '[')
            while (is_space(*in)) ++in;
        if (*in == 0) {
            ended = true;
            break;
        }
        bool ok = true;
        switch (conv) {
            case 'd':
                ok = scan_integer(in, width, 10, true, &ap, size, store);
                break;
            case 'i':
                ok = scan_integer(in, width, 0, true, &ap, size, store);
                break;
            case 'u':
                ok = scan_integer(in, width, 10, false, &ap, size, store);
                break;
            case 'o':
                ok = scan_integer(in, width, 8, false, &ap, size, store);
                break;
            case 'x':
            case 'X':
                ok = scan_integer(in, width, 16, false, &ap, size, store);
                break;
            case 'e':
            case 'E':
            case 'f':
            case 'g':
            case 'G':
                ok = scan_float(in, width, &ap, size, store);
                break;
            case 'c': {
                char* out = store ? va_arg(ap, char*) : nullptr;
                int n = width ? width : 1;
                for (int i = 0; i < n && *in; ++i, ++in)
                    if (out) out[i] = *in;
                break;
            }
            case 's': {
                char* out = store ? va_arg(ap, char*) : nullptr;
                int i = 0;
                for (; *in && !is_space(*in) && (width == 0 || i < width); ++i, ++in)
                    if (out) out[i] = *in;
                if (out) out[i] = 0;
                break;
            }
            case '[': {
                const char* set = fmt;
                const char* end = set + (*set == '^' ? 1 : 0);
                if (*end == ']') ++end;
                while (*end && *end != ']') ++end;
                if (*end == 0) {  // no closing ']': no scan set
                    ok = false;
                    break;
                }
                fmt = end + 1;
                char* out = store ? va_arg(ap, char*) : nullptr;
                int i = 0;
                for (; *in && in_set(set, end, *in) && (width == 0 || i < width); ++i, ++in)
                    if (out) out[i] = *in;
                ok = i > 0;
                if (out && ok) out[i] = 0;
                break;
            }
            default:
                ok = false;  // a conversion the library does not know
                break;
        }
        if (!ok) break;
        if (store) ++stored;
    }
    va_end(ap);
    return ended && stored == 0 ? -1 : stored;
}
}  // namespace

int Scanf(const char* fmt, ...) {
    if (LineInput(ScanBufPtr, ScanBufLimit) == 0) return 0;
    va_list ap;
    va_start(ap, fmt);
    int r = scan_line(ScanBufPtr, fmt, ap);
    va_end(ap);
    return r;
}

int SetScanBuffer(char* buf, int size) {
    ScanBufPtr = buf;
    ScanBufLimit = int16_t(size - 1);
    return size - 1;
}

void ResetScanBuffer() {
    ScanBufPtr = ScanLineBuf;
    ScanBufLimit = 80;
}

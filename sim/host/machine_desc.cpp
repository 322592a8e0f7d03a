/*
 * Turns key=value text into a checked machine description and decides whether the machine's board
 * has the parts that text asks for. load_machine drives it: it applies the program's defaults, the
 * environment and the launcher's options in turn, and each item is split, looked up in the key
 * table, checked and stored with its source. The check functions at the top judge a value by
 * itself; the needs functions judge a key against the whole description, and an empty string from
 * them means the part is there. For that reason the needs functions run last, through check_parts,
 * once no later source can still change the board.
 */
#include "sim/host/machine_desc.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "sim/boards/dio_boards.h"
#include "sim/boards/encoder_devices.h"
#include "sim/boards/expansion_board.h"
#include "sim/boards/expansion_uarts.h"
#include "sim/boards/nand_board.h"
#include "sim/wiring/line_ends.h"
#include "sim/wiring/serial_devices.h"

namespace sim {

// The sign and the 0x are stepped over by hand and strtoll gets just the digits, so "-0x10" is
// read as hexadecimal 10 and negated to -16. An empty string is refused, as is a lone sign, and
// *out is left untouched on failure. Since the magnitude is converted before the sign is put on,
// the lowest 64-bit value, whose magnitude does not fit, is refused as well.
bool parse_number(const std::string& s, int64_t* out) {
    // Decimal unless written 0x..., as users expect: 010 is ten, 08 is eight.
    size_t i = s[0] == '-' || s[0] == '+' ? 1 : 0;
    // A digit must follow the x: a bare "0x" counts as decimal here and then fails at the x in the
    // loop below.
    bool hex = s.size() > i + 2 && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X');
    size_t digits = hex ? i + 2 : i;
    if (s.size() <= digits) return false;
    // strtoll would skip leading spaces, take a second sign and stop quietly at the first bad
    // character, so each character is checked before it is called.
    for (size_t k = digits; k < s.size(); ++k)
        if (!(hex ? std::isxdigit(static_cast<unsigned char>(s[k])) : std::isdigit(static_cast<unsigned char>(s[k]))))
            return false;
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
    // otherwise refuse a good number.
    errno = 0;
    long long v = std::strtoll(s.c_str() + digits, nullptr, hex ? 16 : 10);
    if (errno == ERANGE) return false;
    *out = s[0] == '-' ? -v : v;
    return true;
}

// Works on digit strings rather than floating point, so that the picoseconds are exact. "0.5"
// splits into "0" and "5"; the fraction is padded to twelve digits, 500000000000, and added to 0
// seconds. One side of the point may be missing (".5", "5."), but not both. *ps is written only on
// success.
bool parse_seconds(const std::string& s, uint64_t* ps) {
    // At this limit the product is 10^19 picoseconds, which still fits below the 64-bit maximum of
    // about 1.8 * 10^19.
    constexpr uint64_t kMaxSeconds = 10000000;  // the virtual clock counts picoseconds in 64 bits
    size_t dot = s.find('.');
    // A second point stays in the fraction part and is refused by the digit check.
    std::string whole = s.substr(0, dot), frac = dot == std::string::npos ? "" : s.substr(dot + 1);
    if (whole.empty() && frac.empty()) return false;
    // These lengths keep std::stoull from throwing on a number too large for it, and keep the
    // padding count below from going negative. Leading zeros count too, so nine digits are refused
    // even if the value is small.
    if (whole.size() > 8 || frac.size() > 12) return false;
    for (char c : whole + frac)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    uint64_t seconds = whole.empty() ? 0 : std::stoull(whole);
    uint64_t part = frac.empty() ? 0 : std::stoull(frac + std::string(12 - frac.size(), '0'));
    // The limit itself is allowed but nothing beyond it: 10000000 passes, 10000000.1 does not.
    if (seconds > kMaxSeconds || (seconds == kMaxSeconds && part > 0)) return false;
    *ps = seconds * 1000000000000ull + part;
    return true;
}

namespace {
// An empty folder name would put the memories into the file system's root.
bool folder(const std::string& v) { return !v.empty(); }
// Kept within what the virtual clock (picoseconds in 64 bits) can count: about 115 days.
bool duration(const std::string& v) {
    int64_t n;
    return parse_number(v, &n) && n >= 0 && n <= 10000000;
}
// The number may be written either way: 255 and 0xFF both pass, 256 and -1 do not.
bool byte(const std::string& v) {
    int64_t n;
    return parse_number(v, &n) && n >= 0 && n <= 0xFF;
}
bool word(const std::string& v) {
    int64_t n;
    return parse_number(v, &n) && n >= 0 && n <= 0xFFFF;
}
bool board(const std::string& v) { return find_board(v.c_str()) != nullptr; }
// A decimal number the board can take: sign, digits, point, exponent; no hex,
// no infinity or NaN, which no converter input can be.
bool real(const std::string& v) {
    // Walks the text once by its grammar, because strtod alone would also take hex, "inf" and
    // "nan". ".5", "5." and "1e3" pass; "." and "1e" do not.
    size_t i = 0, digits = 0;
    if (i < v.size() && (v[i] == '+' || v[i] == '-')) ++i;
    for (; i < v.size() && std::isdigit(static_cast<unsigned char>(v[i])); ++i) ++digits;
    if (i < v.size() && v[i] == '.')
        for (++i; i < v.size() && std::isdigit(static_cast<unsigned char>(v[i])); ++i) ++digits;
    // digits counts both sides of the point, so one digit on either side is enough.
    if (digits == 0) return false;
    if (i < v.size() && (v[i] == 'e' || v[i] == 'E')) {
        size_t exp_digits = 0;
        if (++i < v.size() && (v[i] == '+' || v[i] == '-')) ++i;
        for (; i < v.size() && std::isdigit(static_cast<unsigned char>(v[i])); ++i) ++exp_digits;
        if (exp_digits == 0) return false;
    }
    // Text left over after the number is refused by the first test. The second catches well-formed
    // numbers that are too large for a double: "1e999" gets through the grammar but converts to
    // infinity.
    return i == v.size() && std::isfinite(std::strtod(v.c_str(), nullptr));
}
bool clock(const std::string& v) { return v == "20" || v == "40" || v == "80"; }
bool on_off_auto(const std::string& v) { return v == "on" || v == "off" || v == "auto"; }
bool reset_mode(const std::string& v) { return v == "restart" || v == "exit"; }
bool free_kb(const std::string& v) {
    int64_t n;
    return parse_number(v, &n) && n >= 0 && n <= 384;
}
// The parsed time is dropped, as the table needs just a yes or no.
bool seconds(const std::string& v) {
    uint64_t ps;
    return parse_seconds(v, &ps);
}

// What the machine's board brings; the parts' keys ask it.
const BoardParts& parts_of(const MachineDesc& d) {
    // A reference is returned, so the fallback has to outlive the call. It stands in when the
    // board's name is not found, which lets callers read the parts without a null check.
    static const BoardParts kNone;
    const BoardDef* b = find_board(d.get("board", "none").c_str());
    return b ? b->parts : kNone;
}
std::string board_title(const MachineDesc& d) {
    std::string n = d.get("board", "none");
    for (char& c : n) c = char(std::toupper(static_cast<unsigned char>(c)));
    return "the " + n;
}
// Gives one of two sentences. Without an expansion board, "encoder board" becomes "the machine has
// no encoder board (no expansion board)"; with one, the board is named in capitals and said not to
// be an encoder board.
std::string no_board(const MachineDesc& d, const char* article, const char* what) {
    if (d.get("board", "none") == "none") return std::string("the machine has no ") + what + " (no expansion board)";
    return board_title(d) + " is not " + article + " " + what;
}
// The digits at the end of a key's name part ("enc3-index": 3, "ai5": 5).
int key_number(const std::string& key) {
    // Takes the first run of digits, and atoi stops at the character after it: "com3-uart" gives
    // 3. A name without digits gives 0.
    size_t i = key.find_first_of("0123456789");
    return i == std::string::npos ? 0 : std::atoi(key.c_str() + i);
}
// Indexed directly by a board's axis count, so that count must stay within 0 to 8; a board with
// more needs more words here.
const char* const kCount[] = {"no", "one", "two", "three", "four", "five", "six", "seven", "eight"};

// The key goes unused, but the signature has to match KeyDef::needs. The same holds for the other
// functions here that leave it unnamed.
std::string needs_encoder(const MachineDesc& d, const std::string&) {
    return parts_of(d).axes ? "" : no_board(d, "an", "encoder board");
}
// Axes are numbered from 1, hence n <= axes: with two axes enc2 fits, while enc3 gets the reason
// that the board "has two axes".
std::string needs_axis(const MachineDesc& d, const std::string& key) {
    int axes = parts_of(d).axes, n = key_number(key);
    if (!axes) return no_board(d, "an", "encoder board");
    return n <= axes ? "" : board_title(d) + " has " + kCount[axes] + " axes";
}
// The board is asked about first, so that a machine without an encoder board is told so and not
// told about its board's generation.
std::string needs_cpld(const MachineDesc& d, const std::string& key) {
    std::string r = needs_encoder(d, key);
    if (r.empty() && d.get("enc-board", "new") == "old") r = "the older encoder board has no CPLD";
    return r;
}
// A negative input count is what marks a board as not analog, so the test is against 0 and not for
// a nonzero value.
std::string needs_analog(const MachineDesc& d, const std::string&) {
    return parts_of(d).ai >= 0 ? "" : no_board(d, "an", "analog board");
}
// Inputs are numbered from 0, hence n < ai, unlike the axes. With ai at 4, ai3 fits and ai5 gets a
// reason naming AI0..AI3.
std::string needs_ai(const MachineDesc& d, const std::string& key) {
    int ai = parts_of(d).ai, n = key_number(key);
    if (ai < 0) return no_board(d, "an", "analog board");
    if (n < ai) return "";
    return board_title(d) + " has " +
           (ai == 1 ? "one analog input, AI0" : "analog inputs AI0..AI" + std::to_string(ai - 1));
}
std::string needs_nand(const MachineDesc& d, const std::string&) {
    return parts_of(d).nand ? "" : no_board(d, "a", "NAND flash board");
}
std::string needs_di(const MachineDesc& d, const std::string&) {
    if (parts_of(d).di) return "";
    return d.get("board", "none") == "none" ? "the machine has no DI lines (no expansion board)"
                                            : board_title(d) + " has no DI lines";
}
// A loopback wire needs both ends, so DI lines are asked for first and DO lines after them.
std::string needs_dio(const MachineDesc& d, const std::string& key) {
    std::string r = needs_di(d, key);
    if (r.empty() && !parts_of(d).dout) r = board_title(d) + " has no DO lines";
    return r;
}
// An explicit comN-uart setting decides before the board does. com3-uart=absent gives a reason
// even where the board leaves the ports free, and com3-uart=550 makes com3 fit even where the
// board answers at them.
std::string needs_uart(const MachineDesc& d, const std::string& key) {
    int n = key_number(key);
    std::string uart = "com" + std::to_string(n) + "-uart";
    if (d.has(uart))
        return d.get(uart) == "absent" ? "COM" + std::to_string(n) + " has no UART (" + uart + "=absent)" : "";
    if (!parts_of(d).on_uart_ports) return "";
    return board_title(d) + " answers at the ports of COM3..COM8, so COM" + std::to_string(n) + " has no UART (--" +
           uart + " 550 fits one)";
}
}  // namespace

// Every machine key, with what it takes and what the machine does without it.
// Later devices add their rows here.
const std::vector<KeyDef>& machine_keys() {
    // Built on the first call and not changed afterwards, so pointers to its rows stay good for
    // the rest of the run. The fields follow the order of KeyDef; a row that leaves out the last
    // one has a null needs and fits every machine. The default column is wording for the help
    // text, not a value that gets applied: a reader of a setting passes its own default to get.
    // The checks written in place must capture nothing, or they would not convert to the plain
    // function pointer.
    static const std::vector<KeyDef> keys = {
        {"clock", "20|40|80", "processor clock in MHz (20 stands for 20.2752)", clock, "40"},
        {"ident", "0xWORD", "processor identification word at 0xFFF4", word, "0x85D9 at 80 MHz, else 0x0000"},
        {"type", "0xBYTE", "controller type byte in ROM at F000:0015", byte, "0x30, 0x10 at 20 MHz"},
        {"version", "0xWORD", "ROM version word at F000:0010", word, "0x0100"},
        {"board", "none|NAME", "the expansion board on the bus (./kelm boards lists them)", board,
         "the program's own, none for most feature demos"},
        {"free", "KB", "free DOS memory in KB, 0 to 384", free_kb, "384"},
        {"state", "DIR", "folder of the non-volatile memories", folder, "$XDG_STATE_HOME/kelm or ~/.local/state/kelm"},
        {"realtime", "on|off|auto", "pace virtual time to the wall clock (auto: when input is a terminal)", on_off_auto,
         "auto"},
        {"on-reset", "restart|exit",
         "what a watchdog reset does (1 s without the key words at 0xFFE6, or 1.6 s without a pulse on PIO25): "
         "start the program again, or end the run",
         reset_mode, "restart"},
        {"time-limit", "SECONDS", "end the run after this much virtual time, fractions allowed (0.5; 0: never)",
         seconds, "0"},
        {"com1", "console|none|loopback|pty[:BAUD[:FMT]]|tcp:PORT[:BAUD[:FMT]]|module:ao|dio[:OPT...]",
         "far end of COM1 (console: the user's terminal; FMT like 8N1)", check_com1_end, "console"},
        {"com2", "none|loopback|pty[:BAUD[:FMT]]|tcp:PORT[:BAUD[:FMT]]|module:ao|dio[:OPT...]",
         "far end of COM2 (module: a remote analog-output or digital I/O module, 8N1; OPT: BAUD (300..115200, "
         "default 115200), addr=HH (01), cs (checksum on), type=HH (ao: 30..33, default 32), fmt=N (ao: 0..15), "
         "ch=4|8|16 (dio: lines, default 8), di=HHHH (dio: input levels); its outputs show on standard error)",
         check_line_end, "none"},
        {"com1-cts", "on|off|off@MS/on@MS...|signal",
         "COM1's CTS from the far end: fixed, changing at virtual ms after boot, or turned over by each SIGUSR1",
         check_cts_schedule, "on"},
#define KELM_UART_KEYS(n)                                                                                 \
    {"com" #n "-uart", "550|850|950|absent", "UART of COM" #n " on the expansion board", valid_uart_kind, \
     "550, absent with a board that answers at the UARTs' ports"},                                        \
        {"com" #n,                                                                                        \
         "none|loopback|pty[:BAUD[:FMT]]|tcp:PORT[:BAUD[:FMT]]|cross:N|rs485|module:ao|dio[:OPT...]",     \
         "far end of COM" #n " (cross:N: a null-modem cable to COM N; rs485: the shared two-wire bus)",   \
         [](const std::string& v) { return valid_uart_end(n, v); },                                       \
         "none",                                                                                          \
         needs_uart},
        KELM_UART_KEYS(3) KELM_UART_KEYS(4) KELM_UART_KEYS(5) KELM_UART_KEYS(6) KELM_UART_KEYS(7) KELM_UART_KEYS(8)
#undef KELM_UART_KEYS
            {"key-delay", "MS", "virtual milliseconds before each key of piped input", duration, "0"},
        {"flash", "0xB5|0xB0|0xA4|0x86|0x4F|0x7F", "device code of the flash chip (0xB0: 256 KB, others 512 KB)",
         [](const std::string& v) {
             int64_t n;
             // Numbers are compared, not text, so 0xa4 and 164 are accepted as well as 0xA4.
             return parse_number(v, &n) && (n == 0xB5 || n == 0xB0 || n == 0xA4 || n == 0x86 || n == 0x4F || n == 0x7F);
         },
         "0xA4"},
        {"flash-protect", "0xMASK", "flash sectors that are protected (bit i: sector i from the chip's start)", word,
         "0, none"},
        {"flash-top-id", "on|off", "the top flash segment shows the identification codes in autoselect mode",
         [](const std::string& v) { return v == "on" || v == "off"; }, "on"},
        {"nand-chip", "0xBYTE", "device code of the NAND board's chip (0x75 is 32 MB; 0x00: no chip)", byte,
         "the board's", needs_nand},
        {"nand-bad", "none|B[/B...]", "factory bad blocks of a fresh NAND chip", valid_nand_bad_list, "two per chip",
         needs_nand},
        {"di-on", "0xCHANNELS[@MS][/0xCHANNELS@MS...]",
         "DI lines of the board switched on (pulled low; bit k: channel k), from a virtual ms after boot", check_di_on,
         "0, all off", needs_di},
        {"dio-loop", "off|on|0xCHANNELS", "loopback plug on the board: DO line k wired to DI line k (all or these)",
         check_dio_loop, "off; on in the serial-board demos", needs_dio},
#define KELM_AI_KEY(n) \
    {"ai" #n, "VALUE", "analog input " #n " of the analog board, in V (mA on current inputs)", real, "0", needs_ai},
        KELM_AI_KEY(0) KELM_AI_KEY(1) KELM_AI_KEY(2) KELM_AI_KEY(3) KELM_AI_KEY(4) KELM_AI_KEY(5) KELM_AI_KEY(6)
            KELM_AI_KEY(7)
#undef KELM_AI_KEY
                {"analog-eeprom", "factory|blank",
                 "a new analog board EEPROM (none yet in the state folder): factory calibration, or erased",
                 [](const std::string& v) { return v == "factory" || v == "blank"; }, "factory", needs_analog},
        {"mux-settle", "US", "time constant of the analog board multiplexer's settling, in microseconds (0: at once)",
         duration, "0", needs_analog},
        {"panel", "on|off|auto", "show the LED and the display on standard error (auto: when it is a terminal)",
         on_off_auto, "auto"},
        {"enc-board", "new|old", "generation of the encoder board (old: no ID, CPLD or index latch; 24-bit counts)",
         [](const std::string& v) { return v == "new" || v == "old"; }, "new", needs_encoder},
        {"enc-cpld", "0..255", "CPLD version of the new encoder board (4 or more has the index latch)", byte, "5",
         needs_cpld},
#define KELM_ENC_KEYS(n)                                                                                 \
    {"enc" #n,                                                                                           \
     "SPEED|SPEED@MS/SPEED@MS...",                                                                       \
     "encoder axis " #n ": steps per second (signed, up to 1000000), changing at virtual ms after boot", \
     valid_enc_schedule,                                                                                 \
     "0, standing",                                                                                      \
     needs_axis},                                                                                        \
        {"enc" #n "-signal",                                                                             \
         "ab|cwccw|pulsedir",                                                                            \
         "what axis " #n " gets: A/B phase, CW/CCW pulses or pulse/direction",                           \
         valid_enc_signal,                                                                               \
         "ab",                                                                                           \
         needs_axis},                                                                                    \
        {"enc" #n "-index",                                                                              \
         "STEPS|none|chatter",                                                                           \
         "index pulse of axis " #n " once every STEPS steps, none, or a chattering index wire",          \
         valid_enc_index,                                                                                \
         "1000",                                                                                         \
         needs_axis},
        KELM_ENC_KEYS(1) KELM_ENC_KEYS(2) KELM_ENC_KEYS(3)
#undef KELM_ENC_KEYS
    };
    return keys;
}

// Names must match exactly, case included; an unknown one gives null. The pointer goes into the
// shared table, so a key looked up twice gives the same address, which print_program_help relies
// on to drop repeats.
const KeyDef* find_key(const std::string& name) {
    for (const KeyDef& k : machine_keys())
        if (name == k.name) return &k;
    return nullptr;
}

std::string shown(const std::string& text) {
    std::string s;
    // The loop variable is unsigned on purpose: with a signed char, bytes from 0x80 up would
    // compare below 0x20 and UTF-8 text would be escaped. An escape byte comes out as \x1B.
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F) {
            char b[8];
            std::snprintf(b, sizeof b, "\\x%02X", c);
            s += b;
        } else {
            s += char(c);
        }
    }
    return s;
}

// Tests the form, then the key, the value and repetition, and stores only after all four, so a
// refused item changes no setting. The caller owns seen and starts a new one for each text, which
// is why a key may come again from a later source but not twice in one.
bool MachineDesc::apply_item(const std::string& item, std::map<std::string, int>* seen, std::string* error,
                             Source from) {
    // The first equals sign divides, so the value may hold more of them. An empty value gets
    // through here and is left to the key's check.
    size_t eq = item.find('=');
    if (eq == std::string::npos || eq == 0) {
        *error = "machine setting '" + shown(item) + "' is not of the form key=value";
        return false;
    }
    std::string key = item.substr(0, eq), value = item.substr(eq + 1);
    const KeyDef* k = find_key(key);
    if (!k) {
        *error = "unknown machine setting '" + shown(key) + "'";
        return false;
    }
    // The check sees the value alone. Whether the machine has the part cannot be told yet, since
    // the board may be set by a later item or source.
    if (!k->check(value)) {
        *error = "bad value '" + shown(value) + "' for machine setting '" + key + "' (takes " + k->values + ")";
        return false;
    }
    // Within one source neither of two values would be plainly the one meant.
    if ((*seen)[key]++) {
        *error = from == Source::Options ? "option --" + key + " is given twice"
                                         : "machine setting '" + key + "' is given twice";
        return false;
    }
    // Replaces an earlier source's value together with its source, which unfit later uses to tell
    // a user's setting from a program's.
    values_[key] = {value, from};
    return true;
}

// Stops at the first bad item, and the items before it stay applied. Runs of separators count as
// one and an empty text is fine.
bool MachineDesc::apply(const std::string& text, std::string* error, Source from) {
    std::map<std::string, int> seen;
    auto apart = [](char c) { return c == ',' || c == ' ' || c == '\t' || c == '\n'; };
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && apart(text[i])) ++i;
        size_t j = i;
        while (j < text.size() && !apart(text[j])) ++j;
        // Reached when the text ends in separators, as in "clock=80,"; without it an empty item
        // would be refused as not being key=value.
        if (j == i) break;
        if (!apply_item(text.substr(i, j - i), &seen, error, from)) return false;
        i = j;
    }
    return true;
}

// Only a line feed divides here, so "state=/a b,c" is one setting with the value "/a b,c". Empty
// lines are skipped, and lines before a refused one stay applied.
bool MachineDesc::apply_lines(const std::string& text, std::string* error, Source from) {
    std::map<std::string, int> seen;
    for (size_t i = 0; i < text.size();) {
        size_t j = text.find('\n', i);
        // The last line needs no line feed at its end.
        if (j == std::string::npos) j = text.size();
        if (j > i && !apply_item(text.substr(i, j - i), &seen, error, from)) return false;
        i = j + 1;
    }
    return true;
}

// def is returned only for a key that was not given; a key stored with an empty value gives that
// empty value.
std::string MachineDesc::get(const std::string& key, const std::string& def) const {
    auto it = values_.find(key);
    return it == values_.end() ? def : it->second.text;
}

// A missing key reads as empty text, which parse_number refuses, so it gives def just as text that
// is no integer does. A time-limit of 0.5 therefore gives def here and has to be read with
// parse_seconds.
int64_t MachineDesc::get_int(const std::string& key, int64_t def) const {
    int64_t v;
    return parse_number(get(key), &v) ? v : def;
}

// Other words give def, so for a key that takes "auto" the caller's def decides what auto means.
bool MachineDesc::get_bool(const std::string& key, bool def) const {
    std::string v = get(key);
    if (v == "on" || v == "1" || v == "yes") return true;
    if (v == "off" || v == "0" || v == "no") return false;
    return def;
}

// The map keeps its keys sorted, so the same settings give the same text whatever order they were
// given in.
std::string MachineDesc::text() const {
    std::string s;
    for (const auto& [k, v] : values_) s += (s.empty() ? "" : ",") + k + "=" + v.text;
    return s;
}

// Asks the needs functions about the finished description, so call it after the last setting is
// in. With com3-uart=absent and com3=pty from the options, com3 is listed with the reason "COM3
// has no UART (com3-uart=absent)"; com3=none would be passed over.
std::vector<MachineDesc::Unfit> MachineDesc::unfit() const {
    std::vector<Unfit> out;
    for (const auto& [key, v] : values_) {
        // A program's own default is its maker's business; "none" and "off" ask for no part.
        if (v.from == Source::Default || v.text == "none" || v.text == "off") continue;
        const KeyDef* k = find_key(key);
        // set stores a key without looking it up, so a name outside the table can turn up here.
        if (!k || !k->needs) continue;
        std::string why = k->needs(*this, key);
        if (!why.empty()) out.push_back({key, v.text, v.from, why});
    }
    return out;
}

// Stops at the first unfit option, in key order, so warnings for environment settings that sort
// before it may already be out. A setting that is only warned about stays in the description, and
// has and get still report it.
bool check_parts(const MachineDesc& desc, const char* who, std::string* error) {
    for (const MachineDesc::Unfit& u : desc.unfit()) {
        if (u.from == Source::Options) {
            *error = "machine setting '" + u.key + "=" + shown(u.value) + "' cannot be used: " + u.reason;
            return false;
        }
        // unfit leaves out defaults and options have been dealt with above, so what remains came
        // from the environment and the message can name KELM_MACHINE.
        if (who)
            std::fprintf(stderr, "%s: warning: %s=%s from KELM_MACHINE is ignored: %s\n", who, u.key.c_str(),
                         shown(u.value).c_str(), u.reason.c_str());
    }
    return true;
}

namespace {
// The state folder the launcher passes on its own: a comma or a space in its
// path would split a setting. False with the key's message for an empty one.
bool apply_state_env(MachineDesc& desc, std::string* error) {
    const char* dir = getenv("KELM_STATE");
    // Unset and empty differ: unset keeps the folder from the earlier sources, empty is an error.
    if (!dir) return true;
    if (!*dir) return desc.apply("state=", error);  // refused with the key's own message
    // set skips both the key's check and the splitting, so the path is stored whole. It is
    // recorded as a default, which check_parts does not question.
    desc.set("state", dir);
    return true;
}
}  // namespace

// Each step overrides the one before, so their order is the precedence. defaults must not be null,
// as it is turned into a std::string; options may be. On failure *desc keeps what was applied up
// to then and should not be used.
bool load_machine(MachineDesc* desc, const char* defaults, const char* options, const char* who, std::string* error) {
    if (!desc->apply(defaults, error)) return false;
    const char* env = std::getenv("KELM_MACHINE");
    if (env && !desc->apply(env, error, Source::Environment)) {
        *error = "KELM_MACHINE in the environment: " + *error;
        return false;
    }
    if (options && !desc->apply_lines(options, error, Source::Options)) return false;
    // Comes after the options, so a folder in KELM_STATE replaces a state setting from any of
    // them.
    if (!apply_state_env(*desc, error)) return false;
    // Has to be last: a board chosen in the options can make a setting from the environment fit,
    // or leave it without its part.
    return check_parts(*desc, who, error);
}

}  // namespace sim

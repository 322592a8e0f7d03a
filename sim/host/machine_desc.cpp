#include "sim/host/machine_desc.h"

#include <cstdlib>

#include "sim/boards/dio_boards.h"
#include "sim/boards/encoder_devices.h"
#include "sim/boards/expansion_board.h"
#include "sim/boards/expansion_uarts.h"
#include "sim/boards/nand_board.h"
#include "sim/wiring/line_ends.h"
#include "sim/wiring/serial_devices.h"

namespace sim {

bool parse_number(const std::string& s, int64_t* out) {
    if (s.empty()) return false;
    char* end = nullptr;
    long long v = std::strtoll(s.c_str(), &end, 0);
    if (!end || *end) return false;
    *out = v;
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
bool byte(const std::string& v) {
    int64_t n;
    return parse_number(v, &n) && n >= 0 && n <= 0xFF;
}
bool word(const std::string& v) {
    int64_t n;
    return parse_number(v, &n) && n >= 0 && n <= 0xFFFF;
}
bool board(const std::string& v) { return find_board(v.c_str()) != nullptr; }
bool real(const std::string& v) {
    char* end = nullptr;
    std::strtod(v.c_str(), &end);
    return !v.empty() && end && !*end;
}
bool clock(const std::string& v) { return v == "20" || v == "40" || v == "80"; }
bool on_off_auto(const std::string& v) { return v == "on" || v == "off" || v == "auto"; }
bool reset_mode(const std::string& v) { return v == "restart" || v == "exit"; }
bool free_kb(const std::string& v) {
    int64_t n;
    return parse_number(v, &n) && n >= 0 && n <= 384;
}
}  // namespace

// Every machine key, with what it takes. Later devices add their rows here.
const std::vector<KeyDef>& machine_keys() {
    static const std::vector<KeyDef> keys = {
        {"clock", "20|40|80", "processor clock in MHz (20 stands for 20.2752)", clock},
        {"ident", "0xWORD", "processor identification word at 0xFFF4 (default 0x85D9 at 80 MHz, else 0x0000)", word},
        {"type", "0xBYTE", "controller type byte in ROM at F000:0015 (default 0x30, 0x10 at 20 MHz)", byte},
        {"version", "0xWORD", "ROM version word at F000:0010 (default 0x0100)", word},
        {"board", "none|NAME", "the expansion board on the bus (./kelm boards lists them)", board},
        {"free", "KB", "free DOS memory in KB, 0 to 384", free_kb},
        {"state", "DIR", "folder of the non-volatile memories", folder},
        {"realtime", "on|off|auto", "pace virtual time to the wall clock (auto: when input is a terminal)",
         on_off_auto},
        {"on-reset", "restart|exit",
         "what a watchdog reset does (1 s without the key words at 0xFFE6, or 1.6 s without a pulse on PIO25): "
         "start the program again, or end the run",
         reset_mode},
        {"time-limit", "SECONDS", "end the run after this much virtual time (0: never)", duration},
        {"com1", "console|none|loopback|pty[:BAUD[:FMT]]|tcp:PORT[:BAUD[:FMT]]|module:ao|dio[:OPT...]",
         "far end of COM1 (console: the user's terminal; FMT like 8N1)", check_com1_end},
        {"com2", "none|loopback|pty[:BAUD[:FMT]]|tcp:PORT[:BAUD[:FMT]]|module:ao|dio[:OPT...]",
         "far end of COM2 (module: a remote analog-output or digital I/O module, 8N1; OPT: BAUD (300..115200, "
         "default 115200), addr=HH (01), cs (checksum on), type=HH (ao: 30..33, default 32), fmt=N (ao: 0..15), "
         "ch=4|8|16 (dio: lines, default 8), di=HHHH (dio: input levels); its outputs show on standard error)",
         check_line_end},
        {"com1-cts", "on|off|off@MS/on@MS...|signal",
         "COM1's CTS from the far end: fixed, changing at virtual ms after boot, or turned over by each SIGUSR1",
         check_cts_schedule},
#define KELM_UART_KEYS(n)                                                                                       \
    {"com" #n "-uart", "550|850|950|absent", "UART of COM" #n " on the expansion board (default 550)",          \
     valid_uart_kind},                                                                                          \
        {"com" #n, "none|loopback|pty[:BAUD[:FMT]]|tcp:PORT[:BAUD[:FMT]]|cross:N|rs485|module:ao|dio[:OPT...]", \
         "far end of COM" #n " (cross:N: a null-modem cable to COM N; rs485: the shared two-wire bus)",         \
         [](const std::string& v) { return valid_uart_end(n, v); }},
        KELM_UART_KEYS(3) KELM_UART_KEYS(4) KELM_UART_KEYS(5) KELM_UART_KEYS(6) KELM_UART_KEYS(7) KELM_UART_KEYS(8)
#undef KELM_UART_KEYS
            {"key-delay", "MS", "virtual milliseconds before each key of piped input", duration},
        {"flash", "0xB5|0xB0|0xA4|0x86|0x4F|0x7F", "device code of the flash chip (0xB0: 256 KB, others 512 KB)",
         [](const std::string& v) {
             int64_t n;
             return parse_number(v, &n) && (n == 0xB5 || n == 0xB0 || n == 0xA4 || n == 0x86 || n == 0x4F || n == 0x7F);
         }},
        {"flash-protect", "0xMASK", "flash sectors that are protected (bit i: sector i from the chip's start)", word},
        {"flash-top-id", "on|off", "the top flash segment shows the identification codes in autoselect mode",
         [](const std::string& v) { return v == "on" || v == "off"; }},
        {"nand-chip", "0xBYTE", "device code of the NAND board's chip (default: the board's; 0x75 is 32 MB)", byte},
        {"nand-bad", "none|B[/B...]", "factory bad blocks of a fresh NAND chip (default: two per chip)",
         valid_nand_bad_list},
        {"di-on", "0xCHANNELS[@MS][/0xCHANNELS@MS...]",
         "DI lines of the board switched on (pulled low; bit k: channel k), from a virtual ms after boot", check_di_on},
        {"dio-loop", "off|on|0xCHANNELS", "loopback plug on the board: DO line k wired to DI line k (all or these)",
         check_dio_loop},
#define KELM_AI_KEY(n) \
    {"ai" #n, "VALUE", "analog input " #n " of the analog board, in V (mA on current inputs; default 0)", real},
        KELM_AI_KEY(0) KELM_AI_KEY(1) KELM_AI_KEY(2) KELM_AI_KEY(3) KELM_AI_KEY(4) KELM_AI_KEY(5) KELM_AI_KEY(6)
            KELM_AI_KEY(7)
#undef KELM_AI_KEY
                {"analog-eeprom", "factory|blank",
                 "a new analog board EEPROM (none yet in the state folder): factory calibration, or erased",
                 [](const std::string& v) { return v == "factory" || v == "blank"; }},
        {"mux-settle", "US", "time constant of the analog board multiplexer's settling, in microseconds (0: at once)",
         duration},
        {"panel", "on|off|auto", "show the LED and the display on standard error (auto: when it is a terminal)",
         on_off_auto},
        {"enc-board", "new|old", "generation of the encoder board (old: no ID, CPLD or index latch; 24-bit counts)",
         [](const std::string& v) { return v == "new" || v == "old"; }},
        {"enc-cpld", "0..255", "CPLD version of the new encoder board (4 or more has the index latch; default 5)",
         byte},
#define KELM_ENC_KEYS(n)                                                                                       \
    {"enc" #n, "SPEED|SPEED@MS/SPEED@MS...",                                                                   \
     "encoder axis " #n ": steps per second (signed, up to 1000000), changing at virtual ms after boot",       \
     valid_enc_schedule},                                                                                      \
        {"enc" #n "-signal", "ab|cwccw|pulsedir",                                                              \
         "what axis " #n " gets: A/B phase, CW/CCW pulses or pulse/direction", valid_enc_signal},              \
        {"enc" #n "-index", "STEPS|none|chatter",                                                              \
         "index pulse of axis " #n " once every STEPS steps (default 1000), none, or a chattering index wire", \
         valid_enc_index},
        KELM_ENC_KEYS(1) KELM_ENC_KEYS(2) KELM_ENC_KEYS(3)
#undef KELM_ENC_KEYS
    };
    return keys;
}

static const KeyDef* find_key(const std::string& name) {
    for (const KeyDef& k : machine_keys())
        if (name == k.name) return &k;
    return nullptr;
}

bool MachineDesc::apply(const std::string& text, std::string* error) {
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ',' || text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) ++i;
        size_t j = i;
        while (j < text.size() && text[j] != ',' && text[j] != ' ' && text[j] != '\t' && text[j] != '\n') ++j;
        if (j == i) break;
        std::string item = text.substr(i, j - i);
        i = j;
        size_t eq = item.find('=');
        if (eq == std::string::npos || eq == 0) {
            *error = "machine setting '" + item + "' is not of the form key=value";
            return false;
        }
        std::string key = item.substr(0, eq), value = item.substr(eq + 1);
        const KeyDef* k = find_key(key);
        if (!k) {
            *error = "unknown machine setting '" + key + "'";
            return false;
        }
        if (!k->check(value)) {
            *error = "bad value '" + value + "' for machine setting '" + key + "' (takes " + k->values + ")";
            return false;
        }
        values_[key] = value;
    }
    return true;
}

std::string MachineDesc::get(const std::string& key, const std::string& def) const {
    auto it = values_.find(key);
    return it == values_.end() ? def : it->second;
}

int64_t MachineDesc::get_int(const std::string& key, int64_t def) const {
    int64_t v;
    return parse_number(get(key), &v) ? v : def;
}

bool MachineDesc::get_bool(const std::string& key, bool def) const {
    std::string v = get(key);
    if (v == "on" || v == "1" || v == "yes") return true;
    if (v == "off" || v == "0" || v == "no") return false;
    return def;
}

std::string MachineDesc::text() const {
    std::string s;
    for (const auto& [k, v] : values_) s += (s.empty() ? "" : ",") + k + "=" + v;
    return s;
}

}  // namespace sim

// The console line editor and Scanf on any keys. The first byte picks what
// reads them (the line editor with a length limit, or Scanf with one of the
// formats the programs use); the rest are the keys.
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/fuzz_rig.h"
#include "lib/core/console.h"
#include "sim/host/console.h"

namespace {
void read_with(uint8_t how) {
    int a = 0, b = 0;
    unsigned u = 0;
    long l = 0;
    float f = 0;
    char ch = 0;
    char text[128];
    switch (how % 11) {
        case 0: {
            int limit = how / 11;  // 0..23
            char line[32];
            std::memset(line, 0x55, sizeof line);
            int n = LineInput(line, limit);
            fuzz::require(n >= 0 && n <= limit && line[n] == 0, "LineInput keeps to its limit and ends the text");
            fuzz::require(line[limit + 1] == 0x55 || n < limit, "LineInput writes nothing past limit + 1");
            break;
        }
        case 1:
            Scanf("%d", &a);
            break;
        case 2:
            Scanf("%d %d", &a, &b);
            break;
        case 3:
            Scanf("%u", &u);
            break;
        case 4:
            Scanf("%x", &u);
            break;
        case 5:
            Scanf("%ld", &l);
            break;
        case 6:
            Scanf("%f", &f);
            break;
        case 7: {
            std::memset(text, 0x55, sizeof text);
            if (Scanf("%s", text) == 1)
                fuzz::require(std::memchr(text, 0, 81) != nullptr, "a word read by Scanf fits its line");
            break;
        }
        case 8:
            Scanf("%c", &ch);
            break;
        case 9:
            Scanf("%lx", &l);
            break;
        default: {
            // A program's own, smaller line buffer.
            char small[9];
            std::memset(small, 0x55, sizeof small);
            SetScanBuffer(small, 8);
            Scanf("%d", &a);
            ResetScanBuffer();
            fuzz::require(uint8_t(small[8]) == 0x55, "Scanf keeps to a program's own line buffer");
            break;
        }
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    sim::Controller& c = fuzz::controller();
    sim::ScriptConsole& con = sim::script_console(c);
    con.type(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    try {
        read_with(data[0]);
        // The keys the read left, so that the next input starts afresh.
        for (;;) Getch();
    } catch (const sim::MachineStopped&) {
        // The keys ran out while a read waited for one.
    }
    ResetScanBuffer();
    con.output.clear();
    return 0;
}

// The remote-module reply reader on any bytes from the line. The first byte
// picks the buffer size (1 to 64) and whether the reply carries a checksum;
// the rest arrive on COM2 from its far end, then the line stays quiet until
// the time-out.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz/fuzz_rig.h"
#include "lib/core/system.h"
#include "lib/remote/cmdline.h"
#include "lib/serial/com12.h"
#include "lib/serial/comport.h"
#include "sim/processor/processor_serial.h"
#include "sim/wiring/scripted_peer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 512) return 0;
    sim::Controller& c = fuzz::controller();
    static sim::ScriptedPeer* far = [&] {
        auto* p = &c.m().own(std::make_unique<sim::ScriptedPeer>(c.m()));
        c.com2->connect(p);
        InstallCom_2(115200, 8, 0, 1);
        return p;
    }();
    far->send(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    int bufsize = data[0] % 64 + 1;
    char buf[72];
    std::memset(buf, 0x55, sizeof buf);
    int r = ReceiveReplyLine(2, buf, bufsize, 3, data[0] & 0x80);
    fuzz::require(r == 0 || r == -5 || r == -14, "the reply reader answers 0, -5 or -14");
    fuzz::require(std::memchr(buf, 0, size_t(bufsize)) != nullptr, "the reply is a text inside its buffer");
    fuzz::require(uint8_t(buf[bufsize]) == 0x55, "nothing is written past the buffer");
    // What the line still brings, so that the next input starts afresh (the
    // clock read lets the machine's time, and so the line, move on).
    while (!far->idle() || IsCom(2) > 0)
        if (IsCom(2) > 0)
            ReadCom(2);
        else
            GetTimeTicks();
    return 0;
}

// The Q961 build of the latch demos' handler module: two axes on INT0 and
// INT1; INT4's vector and mask bit are never touched.
#define KELM_Q961
#include "demos/encoder/latch_isr.h"
#include "tests/encoder/encoder_rig.h"

int16_t ReadEncoder_1(int32_t* p) { return Q961_Read24BitEncoder(1, p); }
int16_t ReadEncoder_2(int32_t* p) { return Q961_Read24BitEncoder(2, p); }

#include "demos/encoder/Q962LATISR.cpp"

namespace {

class Q961LatchHandlers : public encrig::Rig {};

TEST_F(Q961LatchHandlers, LeaveIntFourAlone) {
    open("board=q961");
    Q961_Init();
    FarPtr before[2] = {c->m().vector(0x0C), c->m().vector(0x0D)};
    FarPtr int4 = c->m().vector(0x10);
    watch();
    c->m().trace_mem = true;
    InstallLatchIsr_1();
    InstallLatchIsr_2();
    EXPECT_EQ(hal_inw(0xFF28) & 0x0130, 0x0100) << "INT0 and INT1 open, INT4 still masked";
    RestoreLatchIsr_1();
    RestoreLatchIsr_2();
    EXPECT_EQ(c->m().vector(0x0C), before[0]);
    EXPECT_EQ(c->m().vector(0x0D), before[1]);
    EXPECT_EQ(c->m().vector(0x10), int4);
    EXPECT_EQ(hal_inw(0xFF28) & 0x0130, 0x0130);
    int vector_writes = 0, int4_writes = 0;
    for (const sim::TraceEntry& e : c->m().trace) {
        vector_writes += e.kind == 'w' && e.addr < 0x400;
        int4_writes += e.kind == 'w' && e.addr >= 0x40 && e.addr < 0x44;
    }
    EXPECT_GT(vector_writes, 0);
    EXPECT_EQ(int4_writes, 0);
}

}  // namespace

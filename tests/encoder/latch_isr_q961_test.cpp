// The Q961 build of the latch demo, its main module and its handler module:
// two axes on INT0 and INT1; INT4's vector and mask bit are never touched,
// and every way out of the program puts the two vectors and masks back.
#define KELM_Q961
#define main Q961LatchMain  // the program's main, run here as a function
#include "demos/encoder/Q962LATCH.cpp"
#undef main
#include "demos/encoder/Q962LATISR.cpp"
#include "sim/processor/machine.h"
#include "tests/encoder/encoder_rig.h"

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

TEST_F(Q961LatchHandlers, TheProgramPutsTheVectorsBackOnEveryWayOut) {
    // Ended by a key (status 0), and by axis 2's index bit disagreeing with its line C (status 1).
    struct Case {
        const char* desc;
        int status;
    } cases[] = {{"board=q961", 0}, {"board=q961,enc2-index=chatter", 1}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.desc);
        kelm_test::reset_library_modules();
        for (int i = 0; i < 2; ++i) {
            LatchCount[i] = 0;
            SavedLatchVector[i] = FarPtr();
        }
        BeforeIndexExit = nullptr;
        c = sim::make_test_controller(std::string(k.desc) + ",key-delay=200", "1313x");
        FarPtr before[2] = {c->m().vector(0x0C), c->m().vector(0x0D)};
        int status = -1;
        try {
            status = Q961LatchMain(0, nullptr);
        } catch (const sim::MachineStopped& s) {
            status = s.status;
        }
        EXPECT_EQ(status, k.status);
        EXPECT_EQ(c->m().vector(0x0C), before[0]);
        EXPECT_EQ(c->m().vector(0x0D), before[1]);
        EXPECT_EQ(hal_inw(0xFF28) & 0x0030, 0x0030) << "INT0 and INT1 masked again";
    }
}

}  // namespace

// Encoder counts beside the counts that each axis's index interrupt caught:
// XOR and mode per axis from single keys, the handlers on INT0, INT1 and
// INT4, then both sets of counts ten times a second until a key. Built with
// KELM_Q961 for the Q961 (Q961LATCH), which also shows axis 2's lines.
#include "demos/encoder/latch_isr.h"
#include "lib/core/system.h"

int16_t Mode[ENC_AXES + 1];
int16_t Xor[ENC_AXES + 1];
int32_t Count[ENC_AXES + 1];

int16_t ReadEncoder_1(int32_t* p) { return ENC(Read24BitEncoder)(1, p); }
int16_t ReadEncoder_2(int32_t* p) { return ENC(Read24BitEncoder)(2, p); }
#ifndef KELM_Q961
int16_t ReadEncoder_3(int32_t* p) { return ENC(Read24BitEncoder)(3, p); }
#endif

namespace {
int32_t Latched[ENC_AXES];  // LatchCount as the main loop shows it

// An index interrupt between a read's latch and its byte reads would latch the
// counter again and mix two counts, and a capture written while we copy it would
// mix two captures; so each axis is read and its capture copied with interrupts held off.
void ReadAxis(int16_t axis, int16_t (*read)(int32_t*)) {
    uint16_t f = hal_save_disable();
    read(&Count[axis]);
    Latched[axis - 1] = LatchCount[axis - 1];
    hal_restore(f);
}

void RestoreAll() {
    RestoreLatchIsr_1();
    RestoreLatchIsr_2();
#ifndef KELM_Q961
    RestoreLatchIsr_3();
#endif
}
}  // namespace

int main(int, char**) {
    char ModeNames[3][15] = {"cwccw", "pulse/dir", "a/b"};
    // A typed mode outside 1..3 has no name.
    auto name = [&](int16_t mode) -> const char* { return mode >= 1 && mode <= 3 ? ModeNames[mode - 1] : "?"; };
    static const char* const kXorPrompt[] = {"", "\nxor1 = (0 or 1) ?", "\nxor2 = (0 or 1) ?", "\nxor3 = (0 or 1) ?"};
    static const char* const kModePrompt[] = {"", "\nmode1 = (1=cw/ccw,2=pule/dir,3=a/b) ?",
                                              "\nmode2 = (1=cw/ccw,2=pule/dir,3=a/b) ?",
                                              "\nmode3 = (1=cw/ccw,2=pule/dir,3=a/b) ?"};
    InitLib();
    ENC(Init)();
    for (int16_t i = 1; i <= ENC_AXES; ++i) {
        Puts(kXorPrompt[i]);
        Xor[i] = KeyDigit() ? 1 : 0;
        ENC(SetXOR)(i, Xor[i]);
        Puts(kModePrompt[i]);
        Mode[i] = KeyDigit();
        ENC(SetMode)(i, Mode[i]);
    }
    for (int16_t i = 1; i <= ENC_AXES; ++i) ENC(ResetEncoder)(i);
    InstallLatchIsr_1();
    InstallLatchIsr_2();
#ifndef KELM_Q961
    InstallLatchIsr_3();
#endif
    BeforeIndexExit = RestoreAll;

    for (;;) {
        if (Kbhit()) {
            RestoreAll();
            Getch();
            return 0;
        }
        ReadAxis(1, ReadEncoder_1);
        ReadAxis(2, ReadEncoder_2);
#ifdef KELM_Q961
        Print("\n(mode1=%s,enc1=%ld) (mode2=%s,enc2=%ld)", name(Mode[1]), static_cast<long>(Count[1]), name(Mode[2]),
              static_cast<long>(Count[2]));
        Print("(Latch1=%ld,Latch2=%ld)", static_cast<long>(Latched[0]), static_cast<long>(Latched[1]));
        ShowIndexLines(2);
#else
        ReadAxis(3, ReadEncoder_3);
        Print("\n(mode1=%s,enc1=%lx) (mode2=%s,enc2=%lx) (mode3=%s,enc3=%lx)", name(Mode[1]), HexCount(Count[1]),
              name(Mode[2]), HexCount(Count[2]), name(Mode[3]), HexCount(Count[3]));
        Print("(Latch1=%lx,Latch2=%lx,Latch3=%lx)", HexCount(Latched[0]), HexCount(Latched[1]), HexCount(Latched[2]));
#endif
        DelayMs(100);
    }
}

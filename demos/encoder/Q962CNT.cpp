// Encoder counts: XOR and mode per axis from single keys, then the 24-bit
// count of every axis with its mode's name ten times a second until a key.
// Built with KELM_Q961 for the Q961 (Q961CNT).
#include "demos/encoder/enc_board.h"
#include "lib/core/system.h"

int16_t Mode[ENC_AXES + 1];
int16_t Xor[ENC_AXES + 1];
int32_t Count[ENC_AXES + 1];

int16_t ReadEncoder_1(int32_t* p) { return ENC(Read24BitEncoder)(1, p); }
int16_t ReadEncoder_2(int32_t* p) { return ENC(Read24BitEncoder)(2, p); }
#ifndef KELM_Q961
int16_t ReadEncoder_3(int32_t* p) { return ENC(Read24BitEncoder)(3, p); }
#endif

int main(int, char**) {
    char ModeNames[3][15] = {"cwccw", "pulse/dir", "a/b"};
    static const char* const kXorPrompt[] = {"", "\nxor1 = (0 or 1) ?", "\nxor2 = (0 or 1) ?", "\nxor3 = (0 or 1) ?"};
    static const char* const kModePrompt[] = {"", "\nmode1 = (1=cw/ccw,2=pulse/dir,3=a/b) ?",
                                              "\nmode2 = (1=cw/ccw,2=pulse/dir,3=a/b) ?",
                                              "\nmode3 = (1=cw/ccw,2=pulse/dir,3=a/b) ?"};
    InitLib();
    ENC(Init)();
    for (int16_t i = 1; i <= ENC_AXES; ++i) {
        Puts(kXorPrompt[i]);
        Xor[i] = KeyDigit() ? 1 : 0;
        ENC(SetXOR)(i, Xor[i]);
        do {
            Puts(kModePrompt[i]);
            Mode[i] = KeyDigit();
        } while (Mode[i] < 1 || Mode[i] > 3);
        ENC(SetMode)(i, Mode[i]);
    }
    // This driver keeps the count across a mode change.
    for (int16_t i = 1; i <= ENC_AXES; ++i) ENC(ResetEncoder)(i);

    for (;;) {
        if (Kbhit()) {
            Getch();
            return 0;
        }
        ReadEncoder_1(&Count[1]);
        ReadEncoder_2(&Count[2]);
#ifdef KELM_Q961
        Print("\n(mode1=%s,enc1=%ld) (mode2=%s,enc2=%ld)", ModeNames[Mode[1] - 1], static_cast<long>(Count[1]),
              ModeNames[Mode[2] - 1], static_cast<long>(Count[2]));
#else
        ReadEncoder_3(&Count[3]);
        Print("\n(mode1=%s,enc1=%lx) (mode2=%s,enc2=%lx) (mode3=%s,enc3=%lx)", ModeNames[Mode[1] - 1],
              HexCount(Count[1]), ModeNames[Mode[2] - 1], HexCount(Count[2]), ModeNames[Mode[3] - 1],
              HexCount(Count[3]));
#endif
        DelayMs(100);
    }
}

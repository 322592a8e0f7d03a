// Encoder lines: the XOR bit of each axis from single keys, then the typed
// XOR and the Z, B and A line states of every axis ten times a second until
// a key. Built with KELM_Q961 for the Q961 (Q961LINE).
#include "demos/encoder/enc_board.h"
#include "lib/core/system.h"

int16_t Xor[ENC_AXES + 1];

void ShowXorLines() {
    int16_t a[ENC_AXES + 1] = {}, b[ENC_AXES + 1] = {}, c[ENC_AXES + 1] = {};
    for (int16_t i = 1; i <= ENC_AXES; ++i) ENC(GetLineStatus)(i, &a[i], &b[i], &c[i]);
    Print("\n(XOR1=%d, Z1B1A1=%d%d%d) * ", Xor[1], c[1], b[1], a[1]);
#ifdef KELM_Q961
    Print("(XOR2=%d, Z2B2A2=%d%d%d)", Xor[2], c[2], b[2], a[2]);
#else
    Print("(XOR2=%d, Z2B2A2=%d%d%d) * ", Xor[2], c[2], b[2], a[2]);
    Print("(XOR3=%d, Z3B3A3=%d%d%d)", Xor[3], c[3], b[3], a[3]);
#endif
}

int main(int, char**) {
    static const char* const kXorPrompt[] = {"", "\nxor1 = (0 or 1) ?", "\nxor2 = (0 or 1) ?", "\nxor3 = (0 or 1) ?"};
    InitLib();
    for (int16_t i = 1; i <= ENC_AXES; ++i) {
        Puts(kXorPrompt[i]);
        Xor[i] = KeyDigit() ? 1 : 0;
    }
    ENC(Init)();
    // No mode is set: SetXOR writes the stored one, 0 after start.
    for (int16_t i = 1; i <= ENC_AXES; ++i) ENC(SetXOR)(i, Xor[i]);
    for (;;) {
        if (Kbhit()) {
            Getch();
            return 0;
        }
        ShowXorLines();
        DelayMs(100);
    }
}

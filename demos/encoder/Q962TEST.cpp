// Encoder board test: identity and versions, XOR and mode per axis from
// single keys, read-back checks, then counts, mode and line states of every
// axis ten times a second. Keys: reset an axis, choose the 32- or 24-bit
// read; any other key ends. Built with KELM_Q961 for the Q961 (Q961TEST).
#include "demos/encoder/enc_board.h"
#include "lib/core/system.h"

#ifdef KELM_Q961
// The count's conversion here and the type SHOW_COUNT yields must change together: %ld takes the
// signed long, and %lx in the other branch takes the unsigned long from HexCount.
#define COUNT_LINE "\nxor%d=%d enc%d=%ld mode%d=%d "
#define SHOW_COUNT(v) static_cast<long>(v)
// Letters from 'a' up reset the axes, so with two axes 'c' is the first one free, and with three
// it is 'd'.
#define KEY_32BIT 'c'
#define KEY_24BIT 'd'
#else
#define COUNT_LINE "\nxor%d=%d enc%d=%lx mode%d=%d "
#define SHOW_COUNT(v) HexCount(v)
#define KEY_32BIT 'd'
#define KEY_24BIT 'e'
#endif

int main(int, char**) {
    const int16_t axes = ENC_AXES;
    int16_t xor_bit[ENC_AXES + 1] = {};
    int16_t mode[ENC_AXES + 1] = {};
    int32_t count[ENC_AXES + 1] = {};
    int16_t use32 = 0;
    char date[16] = {0};

    InitLib();
    ENC(Init)();
    int16_t id = ENC(GetHardwareID)();
    Print("\nHardware ID is 0x%x", id);
    int16_t v = ENC(GetLatticeVersion)();
    if (v > 0)
        Print("\nLattice Version=%04x", v);
    else
        Print("\nThe hardware can't use " ENC_BOARD "_GetLatticeVersion()");
    Print("\nLibrary version=%04x", ENC(GetLibVersion)());
    ENC(GetLibDate)(date);
    Print("\nLibrary date=%02x", date[0]);

    for (int16_t i = 1; i <= axes; ++i) {
        Print("\nxor%d=(0 or 1)?", i);
        xor_bit[i] = KeyDigit() ? 1 : 0;
        ENC(SetXOR)(i, xor_bit[i]);
        // KeyDigit accepts any key, so 'a' comes back as 97 - 48 = 49; asking until the mode is 1
        // to 3 keeps such values away from SetMode.
        do {
            Print("\nmode%d = (1=cw/ccw,2=pulse/dir,3=a/b) ?", i);
            mode[i] = KeyDigit();
        } while (mode[i] < 1 || mode[i] > 3);
        ENC(SetMode)(i, mode[i]);
    }
    // Read back only after every axis is set, so that a later axis's setting which disturbed an
    // earlier one is caught too.
    for (int16_t i = 1; i <= axes; ++i) {
        int16_t m = 0;
        ENC(GetMode)(i, &m);
        if (m != mode[i]) {
            Print("\n" ENC_BOARD "_GetMode() function error(%02X)\n", m);
            return 1;
        }
    }
    for (int16_t i = 1; i <= axes; ++i) {
        int16_t x = 0;
        ENC(GetXOR)(i, &x);
        if (x != xor_bit[i]) {
            Print("\n" ENC_BOARD "_GetXOR() function error\n");
            return 1;
        }
    }

    for (;;) {
        if (Kbhit()) {
            int key = Getch() & 0xFF;
            // Key 'b' resets axis 98 - 97 + 1 = 2. On a board whose ID is not ENC_ID the 32-bit
            // key matches no branch here and ends the program like any other key.
            if (key >= 'a' && key < 'a' + axes) {
                ENC(ResetEncoder)(int16_t(key - 'a' + 1));
            } else if (key == KEY_32BIT && id == ENC_ID) {
                use32 = 1;
            } else if (key == KEY_24BIT) {
                use32 = 0;
            } else {
                return 0;
            }
        }
        for (int16_t i = 1; i <= axes; ++i) {
            if (use32)
                ENC(Read32BitEncoder)(i, &count[i]);
            else
                ENC(Read24BitEncoder)(i, &count[i]);
            Print(COUNT_LINE, i, xor_bit[i], i, SHOW_COUNT(count[i]), i, mode[i]);
            ShowIndexLines(i);
        }
        Print("\n");
        DelayMs(100);
    }
}

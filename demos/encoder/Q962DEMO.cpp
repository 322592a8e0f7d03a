// The encoder board's menu demo: mode, line states, XOR, count, reset, index
// latch, latch clear, preset and latch status per axis. Built with KELM_Q961
// for the Q961 (Q961DEMO).
#include "demos/encoder/enc_board.h"
#include "lib/core/system.h"

#ifdef KELM_Q961
// Runs a console menu that sets up and reads the encoder board one axis at a time. After the
// board's identity is printed, each pass reads a choice, asks for the axis through AskChannel and
// makes the matching ENC driver calls, with Config holding the last settings and states per axis.
// An axis must pass AskChannel before it indexes Config or reaches the driver. Defining KELM_Q961
// changes the range text here and how item 5 reports.
#define CH_RANGE "(1~2)"
#else
// Text only, pasted into the prompts; the range that is enforced is ENC_AXES in AskChannel, so the
// two must agree.
#define CH_RANGE "(1~3)"
#endif

namespace {
// The last values typed or read back for one axis. latch_enable and preset are also the answers
// kept when the operator enters no number.
struct ConfigRecord {
    int16_t mode;
    int16_t xor_flag;
    int16_t latch_state;
    int16_t latch_enable;
    int32_t preset;
    int16_t line_a;
    int16_t line_b;
    int16_t line_c;
};
}  // namespace

// Axes count from 1, so slot 0 is unused and the extra element makes Config[ENC_AXES] valid. The
// array starts zeroed.
ConfigRecord Config[ENC_AXES + 1];

namespace {
// "%d" into a 16-bit int: a line that is no number leaves the value as it was.
void ScanInt(int16_t* v) {
    int n = *v;
    // The value is cut to 16 bits, so 65537 becomes 1 before the callers check its range.
    if (Scanf("%d", &n) == 1) *v = int16_t(n);
}

// Clearing *ch first makes a line without a number fail the range check. On false *ch may still
// hold the bad number, so callers must not use it.
bool AskChannel(int16_t* ch, const char* prompt) {
    *ch = 0;
    Puts(prompt);
    ScanInt(ch);
    return *ch >= 1 && *ch <= ENC_AXES;
}

const char kBadChannel[] = "Unknow Channel Number!!\r\n\r\n";
const char kBadChannelLower[] = "Unknow Channel number!!\r\n\r\n";
const char kPrompt[] = "Select Channel" CH_RANGE ": ";
}  // namespace

int main(int, char**) {
    InitLib();
    ENC(Init)();
    Print("\n\rDemo program for Kelm-R4 + " ENC_BOARD "\n\r");
    Print("The " ENC_BOARD " HardwareID: %d\n\r", ENC(GetHardwareID)());
    Print("The " ENC_BOARD " Lattice Version :%d\n\r", ENC(GetLatticeVersion)());
    Print("The " ENC_BOARD " Lib Version: %d \n\r", ENC(GetLibVersion)());
    // The driver's text and its ending zero must fit in these 16 bytes.
    char date[16] = {0};
    ENC(GetLibDate)(date);
    Print("The Lib Data:%s\n\r", date);

    for (;;) {
        int16_t choice = 0;
        Print("1) Set Channel mode \n\r");
        Print("2) Get Line state \n\r");
        Print("3) Set XOR \n\r");
        Print("4) Read Encoder \n\r");
        Print("5) Reset Encoder \n\r");
        Print("6) Set Indexlatch \n\r");
        Print("7) Clear Latch \n\r");
        Print("8) Set Present Value \n\r");
        Print("9) Get Index Latch Status \n\r");
        Print("10) Quit program \n\r");
        ScanInt(&choice);
        if (choice == 10) break;
        // The switch has no default: other numbers, and the 0 left by an empty line, go back to
        // the menu without the pause.
        if (choice < 1 || choice > 9) continue;

        int16_t ch = 0;
        switch (choice) {
            case 1: {
                // The result is kept while the mode is asked, so both questions appear even after
                // a bad channel, and the channel refusal takes precedence over the mode one.
                bool ok = AskChannel(&ch, kPrompt);
                int16_t mode = 0;
                Print("Select mode:\n\r     1. CW/CCW mode 2. Pulse/Direction mode 3. A/B phase mode \n\r");
                ScanInt(&mode);
                if (!ok) {
                    Puts(kBadChannel);
                } else if (mode < 1 || mode > 3) {
                    Print("Unknow Mode Setting!!\r\n\r\n");
                } else {
                    Print("\n\r");
                    ENC(SetMode)(ch, mode);
                    // Show the mode the driver reports, not the typed one.
                    ENC(GetMode)(ch, &Config[ch].mode);
                    Print("ch%d: mode=>%d\n\r", ch, Config[ch].mode);
                    Print("\n\r");
                }
                break;
            }
            case 2:
                if (!AskChannel(&ch, kPrompt)) {
                    Puts(kBadChannel);
                    break;
                }
                Print("\n\r");
                ENC(GetLineStatus)(ch, &Config[ch].line_a, &Config[ch].line_b, &Config[ch].line_c);
                Print("ch%d: A:%d B:%d C:%d\n\r", ch, Config[ch].line_a, Config[ch].line_b, Config[ch].line_c);
                Print("\n\r");
                break;
            case 3: {
                bool ok = AskChannel(&ch, kPrompt);
                // Starts at -1 because 0 is a valid XOR setting: an empty answer must be refused,
                // not taken as 0.
                int16_t value = -1;
                Print("Set XOR(0~1): ");
                ScanInt(&value);
                if (!ok) {
                    Puts(kBadChannel);
                } else if (value != 0 && value != 1) {
                    Print("Unknow XOR Setting!!\r\n\r\n");
                } else {
                    Print("\n\r");
                    if (ENC(SetXOR)(ch, value) == 0) {
                        ENC(GetXOR)(ch, &Config[ch].xor_flag);
                        Print("ch%d XOR: %d\n\r", ch, Config[ch].xor_flag);
                    }
                    Print("\n\r");
                }
                break;
            }
            case 4: {
                if (!AskChannel(&ch, kPrompt)) {
                    Puts(kBadChannelLower);
                    break;
                }
                int32_t count = 0;
                Print("\n\r");
                if (ENC(Read32BitEncoder)(ch, &count) == 0) {
                    Print("ch%d Encoder value: %ld\n\r", ch, static_cast<long>(count));
                    Print("\n\r");
                } else {
                    Print("Read encoder value error\n\r");
                }
                break;
            }
            case 5: {
                if (!AskChannel(&ch, kPrompt)) {
                    Puts(kBadChannelLower);
                    break;
                }
                Print("\n\r");
#ifdef KELM_Q961
                // Only this build prints what ResetEncoder returns.
                Print("ch%d: resetencoder=>%d\n\r", ch, ENC(ResetEncoder)(ch));
#else
                ENC(ResetEncoder)(ch);
#endif
                Print("\n\r");
                break;
            }
            case 6:
                if (!AskChannel(&ch, kPrompt)) {
                    Puts(kBadChannel);
                    break;
                }
                Print("latch enable(0/1):");
                // An empty answer keeps the axis's stored setting, which is 0 until one is typed
                // or read back.
                ScanInt(&Config[ch].latch_enable);
                if (Config[ch].latch_enable != 0 && Config[ch].latch_enable != 1) {
                    Print("Unknow latch setting!!\r\n\r\n");
                    break;
                }
                Print("\n\r");
                if (ENC(SetIndexLatchStatus)(ch, Config[ch].latch_enable) == 0) {
                    // Refreshes the stored enable from the driver, so the next empty answer starts
                    // from that value.
                    ENC(GetIndexLatchStatus)(ch, &Config[ch].latch_state, &Config[ch].latch_enable);
                    Print("ch%d: latch_state=>%d latch_enable=>%d \n\r", ch, Config[ch].latch_state,
                          Config[ch].latch_enable);
                }
                Print("\n\r");
                break;
            case 7:
                if (!AskChannel(&ch, "Select Channel" CH_RANGE)) {
                    Puts(kBadChannel);
                    break;
                }
                Print("\n\r");
                if (ENC(ClearLatchedIndex)(ch) == 0)
                    Print("ch%d clear latched success\n\r", ch);
                else
                    Print("ch%d clear latched failed\n\r", ch);
                Print("\n\r");
                break;
            case 8: {
                if (!AskChannel(&ch, kPrompt)) {
                    Puts(kBadChannel);
                    break;
                }
                Print("Set Present value: ");
                long preset = Config[ch].preset;
                // An empty answer keeps the stored preset, which is then still written to the
                // board.
                if (Scanf("%ld", &preset) == 1) Config[ch].preset = int32_t(preset);
                Print("\n\r");
                ENC(SetPresetValue)(ch, Config[ch].preset);
                Print("%ld \n\r", static_cast<long>(Config[ch].preset));
                break;
            }
            case 9:
                if (!AskChannel(&ch, "Select Channel" CH_RANGE ":")) {
                    Puts(kBadChannel);
                    break;
                }
                if (ENC(GetIndexLatchStatus)(ch, &Config[ch].latch_state, &Config[ch].latch_enable) == 0)
                    Print("ch%d: latched_status=>%d latched_enable=>%d\n\r", ch, Config[ch].latch_state,
                          Config[ch].latch_enable);
                else
                    Print("Get ch%d latched error \n\r", ch);
                break;
        }
        // Refused channels also end up here, since their break leaves only the switch.
        Print("Press any key to continue...\n\r");
        Getch();
    }
    return 0;
}

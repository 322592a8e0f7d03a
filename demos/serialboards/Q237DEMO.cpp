// Q237 board (Q238 when built with KELM_Q238): five DI and five DO lines at
// I/O port 0, COM3, and the board's serial EEPROM, where block 1 keeps an
// integer (address 0), a float (2) and a string of up to 32 characters (6).
#include <cstdint>
#include <cstring>

#include "demos/dioboards/dio_items.h"
#include "demos/serialboards/serial_items.h"
#include "lib/boards/dio/Q237.h"
#include "lib/boards/dio/Q242.h"
#include "lib/core/console.h"
#include "lib/core/system.h"
#include "lib/serial/com38.h"
#include "lib/serial/comport.h"

// Drives five digital lines each way, a serial loopback and a small set of EEPROM fields from a
// numbered console menu. The digital items take their limits and texts from kItems, and
// eeprom_menu runs a second loop whose write items convert a typed value to bytes and pass them to
// write_block. The read items fetch the same fixed addresses and rebuild the value, so each write
// and read pair must agree on address, size and byte order. Within this code the build switch
// changes only the title and the text for a passed line test.
Q242_BOARD_STATE(0x1F, 0x1F);

namespace {

#ifdef KELM_Q238
const char kTitleLine[] = "|            Kelm-R4 + Q238            |\r\n";
const char kDioOk[] = "DIO testing ok.\r\n\r\n";
#else
const char kTitleLine[] = "|            Kelm-R4 + Q237            |\r\n";
const char kDioOk[] = "DIO testing ok.\r\n";
#endif
const char kStars[] = "****************************************\r\n";
const char kPause[] = "\r\nPlease press any key to continue...\r\n";

constexpr int16_t kBlock = 1;
// The fields lie back to back: the integer takes bytes 0 to 1, the float 2 to 5 and the text 6 to
// 37. Widening one means moving those after it, and data already stored would then be read from
// the wrong place.
constexpr int16_t kIntAddr = 0, kFloatAddr = 2, kTextAddr = 6;
constexpr int kTextSize = 32;
// This is the last address of the text field, 6 + 32 - 1 = 37, and it is included in the clear; it
// must follow any change to the layout above.
constexpr int kClearEnd = 37;  // the clear item empties addresses 0 to 37

const dio_demo::Items kItems = dio_demo::board_items(
    4, 4,
    "Please select inport channel(0~4): ", "Please input Output value(0 ~ 0x1f): ", "Output value=> 0x%02x\r\n\r\n",
    "Please select outport channel(0~4) and status(0:OFF, 1:ON)\r\n",
    "Please select outport channel(0~4): ", "Digital Output ReadBack=> 0x%02x\r\n\r\n");

serial_items::LoopbackBuffers<serial_items::kReadLimit> Buffers;

void test_com3() {
    InstallCom_3(serial_items::kBaud, 8, 0, 1);
    serial_items::Loopback(Buffers, 3, "Send & Receive data to/from COM3\r\n", serial_items::kReadText, "\r\n");
    RestoreCom_3();
}

// Write protection is lifted just for the one write and set again afterwards, so the callers need
// not deal with it. The caller must supply at least count readable bytes and keep within its own
// field.
void write_block(int16_t address, int16_t count, const uint8_t* bytes) {
    Q237_EE_WriteEnable();
    Q237_EE_PageWrite(kBlock, address, count, bytes);
    Q237_EE_WriteProtect();
}

void write_integer() {
    Print("\r\nPlease input Integer(0-25535) to write EEPROM: ");
    int16_t value = dio_demo::read_number();
    // For 1000, which is 0x03E8, the bytes are E8 and 03. Going through uint16_t makes the shift
    // work on a non-negative number, so -2 is stored as FE FF.
    const uint8_t bytes[2] = {uint8_t(value), uint8_t(uint16_t(value) >> 8)};  // low byte first
    write_block(kIntAddr, 2, bytes);
    Print("Write %d to EEPROM ok!\r\n", value);
}

void write_float() {
    Print("\r\nPlease input Float to write EEPROM: ");
    // The 0 is what gets stored when the line holds no number.
    float value = 0;
    Scanf("%f", &value);
    uint8_t bytes[4];
    // The float's memory image is stored as it is, in the processor's own byte order, and
    // read_float copies it back the same way. No conversion to text or integer takes place, so no
    // precision is lost.
    std::memcpy(bytes, &value, 4);
    write_block(kFloatAddr, 4, bytes);
    Print("Write %f to EEPROM ok!\r\n", double(value));
}

void write_text() {
    Print("\r\nPlease input String to write EEPROM: ");
    char word[81] = "";  // a word of the 80-character console line
    // The width of 80 leaves room for the terminator in word. Reading stops at white space, so "ab
    // cd" yields "ab".
    Scanf("%80s", word);
    size_t len = std::strlen(word);
    if (len > size_t(kTextSize)) {
        // The field holds 32 characters: a longer word is refused whole rather than cut.
        Print("The string is longer than %d characters: nothing written.\r\n", kTextSize);
        return;
    }
    char text[kTextSize + 1];
    // The length check above keeps len + 1 at 33 or less, which is the size of text; the copied
    // terminator is needed by the Print below.
    std::memcpy(text, word, len + 1);
    write_block(kTextAddr, int16_t(len), reinterpret_cast<const uint8_t*>(text));
    Print("Write %s to EEPROM ok!\r\n", text);
}

void read_integer() {
    uint8_t bytes[2] = {};
    Q237_EE_SeqRead(kBlock, kIntAddr, 2, bytes);
    // The two bytes are joined as an int from 0 to 65535, and the cast restores the sign: FE FF
    // gives 65534, which becomes -2.
    Print("=> %d\r\n", int16_t(bytes[0] | bytes[1] << 8));
}

void read_float() {
    uint8_t bytes[4] = {};
    Q237_EE_SeqRead(kBlock, kFloatAddr, 4, bytes);
    float value;
    std::memcpy(&value, bytes, 4);
    Print("=> %f\r\n", double(value));
}

void read_text() {
    char text[kTextSize + 1];
    Q237_EE_SeqRead(kBlock, kTextAddr, kTextSize, reinterpret_cast<uint8_t*>(text));
    // A 32-character word fills the field and leaves no terminator in it, so one is added in the
    // extra element to stop the Print.
    text[kTextSize] = 0;
    Print("=> %s\r\n", text);
}

void clear_fields() {
    const uint8_t zero = 0;
    Q237_EE_WriteEnable();
    // One byte at a time: each write's ack poll waits for the previous write cycle.
    for (int16_t a = 0; a <= kClearEnd; ++a) Q237_EE_PageWrite(kBlock, a, 1, &zero);
    Q237_EE_WriteProtect();
    Print("Clear EEPROM ok!\r\n");
}

void eeprom_menu() {
    for (;;) {
        Puts("\r\n");
        Puts("1) Write one Integer to EEPROM\r\n");
        Puts("2) Write one Float to EEPROM\r\n");
        Puts("3) Write one String to EEPROM\r\n");
        Puts("4) Read one Integer from EEPROM\r\n");
        Puts("5) Read one Float from EEPROM\r\n");
        Puts("6) Read one String from EEPROM\r\n");
        Puts("7) Clear EEPROM\r\n");
        Puts("\r\n");
        Puts("8) Quit EEPROM Test\r\n\r\n");
        Puts("Choose an option and press [Enter]:");
        switch (dio_demo::read_number()) {
            case 1:
                write_integer();
                break;
            case 2:
                write_float();
                break;
            case 3:
                write_text();
                break;
            case 4:
                read_integer();
                break;
            case 5:
                read_float();
                break;
            case 6:
                read_text();
                break;
            case 7:
                clear_fields();
                break;
            case 8:
                return;
            default:
                continue;
        }
        Puts(kPause);
        Getch();
    }
}

}  // namespace

int main(int, char**) {
    InitLib();
    Q242_Init();
    Puts("\r\n");
    Puts(kStars);
    Puts(kTitleLine);
    Puts(kStars);
    for (;;) {
        Puts("\r\n");
        Puts("1) DI and DO test\r\n");
        Puts("2) Read DI (all channels)\r\n");
        Puts("3) Read DI (one channel)\r\n");
        Puts("4) Write DO (all channels)\r\n");
        Puts("5) Write DO (one channel)\r\n");
        Puts("6) DO Readback (all channels)\r\n");
        Puts("7) DO Readback (one channel)\r\n");
        Puts("8) Test COM3 (3-wire RS-232)\r\n");
        Puts("9) Test EEPROM\r\n");
        Puts("\r\n");
        Puts("10) Quits Demo program\r\n\r\n");
        Puts("Choose an option and press [Enter]:");
        int16_t choice = dio_demo::read_number();
        Puts("\r\n");
        switch (choice) {
            case 1:
                // The 5 is the number of lines, whereas the two 4s in kItems are the highest
                // channel numbers.
                dio_demo::dio_test(kItems, 5, kDioOk);
                break;
            case 2:
                dio_demo::read_di_all(kItems);
                break;
            case 3:
                dio_demo::read_di_one(kItems);
                break;
            case 4:
                dio_demo::write_do_all(kItems);
                break;
            case 5:
                dio_demo::write_do_one(kItems);
                break;
            case 6:
                dio_demo::read_do_all(kItems);
                break;
            case 7:
                dio_demo::read_do_one(kItems);
                break;
            case 8:
                test_com3();
                break;
            case 9:
                eeprom_menu();
                // The EEPROM menu pauses after its own items, so coming back from it goes straight
                // to the main menu.
                continue;
            case 10:
                return 0;
            default:
                continue;
        }
        Puts(kPause);
        Getch();
    }
}

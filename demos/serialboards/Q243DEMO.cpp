// Q243 board demo: COM3, COM4 and COM5 (3-wire RS-232) by loopback, and a
// NAND flash board on the same controller: its geometry and status, a page
// written and read back (main and spare areas), and part of a page written
// and read back from a column. The NAND module is started anew by every
// flash item; the three ports are open for the whole run.
#include <cstdint>
#include <cstring>

#include "demos/serialboards/serial_items.h"
#include "lib/boards/memory/Q850.h"

using namespace serial_items;

namespace {
constexpr int kMainSize = 512, kSpareSize = 16;
constexpr int kPartSize = kMainSize + kSpareSize;

LoopbackBuffers<kReadLimit> Buffers;
uint8_t MainOut[kMainSize], SpareOut[kSpareSize], MainIn[kMainSize + 1], SpareIn[kSpareSize + 1];
uint8_t PartOut[kPartSize], PartIn[kPartSize];
// An empty answer keeps the value entered the time before.
int16_t Block, Page, Column;

const char kPause[] = "\n\rPress any key to continue...\n\r";

void PortTest(int port) {
    char header[48];
    std::snprintf(header, sizeof header, "\n\rSend & Receive data to/from COM%d\n\r", port);
    Loopback(Buffers, port, header, kReadText, "\n\r");
}

void FlashInfo() {
    Q850_Init();
    Q850_WP_FLASH(1);
    unsigned status = Q850_Read_FLASH_Status();
    Print("Flash_status = %d\r\n", int(status));
    Print("MaxBlock  %d, PageNoPerBlock: %d.\n", int(MaxBlock), PageNoPerBlock);
    Print("PageDataSize\t: %d, PageSpareDataSize\t:%d.\r\n", PageDataSize, PageSpareDataSize);
    Print("FLASH size=MaxBlock * PageNoPerBlock * (PageDataSize+PageSpareDataSize)\r\n");
}

void AskBlockAndPage() {
    Print("Please input a block ( 0 - %d ) to write Flash:", int(MaxBlock) - 1);
    ScanInt(&Block);
    Print("Please input a page ( 0 - %d ) to write Flash:", PageNoPerBlock - 1);
    ScanInt(&Page);
}

// A word typed for the flash. Bytes after its terminator stay 0xFF, as an
// erased page has them, so a short spare word leaves the bad-block mark alone.
void AskWord(uint8_t* buf, int size, const char* fmt) {
    std::memset(buf, 0xFF, size_t(size));
    buf[0] = 0;
    Scanf(fmt, reinterpret_cast<char*>(buf));
}

void PageTest() {
    Q850_Init();
    Q850_WP_FLASH(1);
    AskBlockAndPage();
    Print("Please input what you want to write to main data area of Flash:(at most %d bytes)", PageDataSize);
    AskWord(MainOut, kMainSize, "%s");
    Print("Please input what you want to write to spare data area of Flash:(at most %d bytes)", PageSpareDataSize);
    // The spare area holds 15 characters and the terminator: a longer word is refused whole rather than cut.
    char spare[81];  // a word of the 80-character console line
    AskWord(reinterpret_cast<uint8_t*>(spare), int(sizeof spare), "%80s");
    size_t spare_len = std::strlen(spare);
    if (spare_len > size_t(kSpareSize - 1)) {
        Print("The string is longer than %d characters: nothing written.\r\n", kSpareSize - 1);
        return;
    }
    std::memset(SpareOut, 0xFF, sizeof SpareOut);
    std::memcpy(SpareOut, spare, spare_len + 1);
    Print("Erase block %d all to 0xFF.\r\n", Block);
    Q850_Erase_FLASH_Block(uint16_t(Block));
    Print("Write data to main and spare data area of block %d, page %d.\r\n", Block, Page);
    int16_t written = Q850_Write_Page(uint16_t(Block), uint16_t(Page), MainOut, SpareOut);
    Print("Read data from main and spare data area of block %d, page %d.\r\n", Block, Page);
    std::memset(MainIn, 0, sizeof MainIn);
    std::memset(SpareIn, 0, sizeof SpareIn);
    int16_t read = Q850_Read_Page(uint16_t(Block), uint16_t(Page), MainIn, SpareIn);
    const char* main_in = reinterpret_cast<const char*>(MainIn);
    const char* spare_in = reinterpret_cast<const char*>(SpareIn);
    Print("main data area = ");
    Puts(main_in);
    Print("\r\nspare data area = %s\r\n", spare_in);
    // A page the module refused to write or read proves nothing, nor does an empty word: the buffer
    // read back starts empty.
    bool done = written == 0 && read == 0;
    const char* main_out = reinterpret_cast<const char*>(MainOut);
    bool main_ok = done && main_out[0] != 0 && std::strcmp(main_out, main_in) == 0;
    bool spare_ok = done && spare[0] != 0 && std::strcmp(spare, spare_in) == 0;
    if (main_ok) Print("main data area of block %d, page %d test is OK.\r\n", Block, Page);
    if (spare_ok) Print("spare data area of block %d, page %d test is OK.\r\n", Block, Page);
    if (main_ok && spare_ok) Print("Test on block %d, page %d test is OK.\r\n", Block, Page);
}

void PartPageTest() {
    Q850_Init();
    Q850_WP_FLASH(1);
    AskBlockAndPage();
    Print("Please input address ( 0 - %d ) to write Flash:", PageDataSize + PageSpareDataSize - 1);
    ScanInt(&Column);
    Print("Please input what you want to write Flash:");
    AskWord(PartOut, kPartSize, "%s");
    int16_t length = int16_t(std::strlen(reinterpret_cast<const char*>(PartOut)));
    Print("Erase block %d all to 0xFF.\r\n", Block);
    Q850_Erase_FLASH_Block(uint16_t(Block));
    Print("Write data to block %d, page %d from address %d with data length %d (bytes).\r\n", Block, Page, Column,
          length);
    Q850_Write_Page_nByte(uint16_t(Block), uint16_t(Page), uint16_t(Column), PartOut, uint16_t(length));
    Q850_WP_FLASH(0);
    Print("Read data to block %d, page %d from address %d with data length %d (bytes).\r\n", Block, Page, Column,
          length);
    std::memset(PartIn, 0, sizeof PartIn);
    Q850_Read_Page_nByte(uint16_t(Block), uint16_t(Page), uint16_t(Column), PartIn, uint16_t(length));
    // Nothing written is nothing tested.
    if (length > 0 && std::memcmp(PartOut, PartIn, size_t(length)) == 0)
        Print("Test on block %d, page %d test is OK.\r\n", Block, Page);
}
}  // namespace

int main(int, char**) {
    InitLib();
    Banner("Kelm-R4 + Q243", "\n\r", "\n\r");
    InstallPort(3);
    InstallPort(4);
    InstallPort(5);
    for (;;) {
        Puts("\n\r");
        Puts("1) Test COM3 (3-wire RS-232)\n\r");
        Puts("2) Test COM4 (3-wire RS-232)\n\r");
        Puts("3) Test COM5 (3-wire RS-232)\n\r");
        Puts("4) Show Flash Information and Flash Status \n\r");
        Puts("5) Test Flash by Writing to a Particular Page and Reading Back to Check\r\n");
        Puts("6) Test Flash by Writing to a Particular Page with specified address and specifed length\r\n");
        Puts("   and Reading Back with specified address and specified length to Check\r\n");
        Puts("\n\r");
        Puts("7) Quits Demo program\n\r\n\r");
        Puts("Choose an option and press [Enter]:");
        int16_t choice = ReadChoice();
        switch (choice) {
            case 1:
            case 2:
            case 3:
                PortTest(choice + 2);
                break;
            case 4:
                FlashInfo();
                break;
            case 5:
                PageTest();
                break;
            case 6:
                PartPageTest();
                break;
            case 7:
                RestoreCom(3);
                RestoreCom(4);
                RestoreCom(5);
                return 0;
            default:
                continue;
        }
        Pause(kPause);
    }
}

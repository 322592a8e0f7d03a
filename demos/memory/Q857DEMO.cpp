// Menu demo of the battery SRAM boards: writes and reads back one byte or N
// bytes, addressed by absolute address or by block and offset. Built as
// Q857DEMO (128 KB board) and, with Q858_BOARD, as Q858DEMO (512 KB board).
#include <cstdint>

#include "lib/boards/memory/Q857.h"
#include "lib/core/console.h"
#include "lib/core/system.h"

namespace {
#ifdef Q858_BOARD
const char kTitle[] = "|     Demo program for Kelm-R4 + Q858      |\r\n";
const char kDate[] = "|             [28,Juiy,2002]              |\r\n";
const char kSize[] = "512K";
const char kOneByteResult[] = "\n\rAddr[%5u]: Write data = %3d ,Read data = %3d.";
const char kRunResult[] = "\r\nAddr[%5u]: Write data = %3d ,Read data = %3d.";
#else
const char kTitle[] = "|     Demo program for Kelm-R4 + Q857      |\r\n";
const char kDate[] = "|             [28,June,2002]              |\r\n";
const char kSize[] = "128K";
const char kOneByteResult[] = "\r\nAddr[%5u]: Write data = %3d ,Read data = %3d.";
const char kRunResult[] = "\n\r Addr[%5u]: Write data = %3d ,Read data = %3d.";
#endif
constexpr int kBuffer = 100;

void OneByteAbsolute() {
    uint16_t address = 0;
    int16_t data = 0;
    Print("Please input a absolute addrss ( 0-65535 ) to write SRAM:");
    Scanf("%hu", &address);
    Print("Please input data( 0-255) to write SRAM:");
    Scanf("%hd", &data);
    uint8_t w = uint8_t(data), r = 0;
    Q857_WriteAbsN(address, 1, &w);
    Q857_ReadAbsN(address, 1, &r);
    Print(kOneByteResult, unsigned(address), int(w), int(r));
}

void OneByteBlock() {
    int16_t block = 0, offset = 0, data = 0;
    Print("Please select block ( 0-1023 ) to write SRAM:");
    Scanf("%hd", &block);
    Print("Please select offset( 0-127 ) to write SRAM:");
    Scanf("%hd", &offset);
    Print("Please input data( 0-255 ) to write SRAM:");
    Scanf("%hd", &data);
    Q857_WriteByte(block, offset, uint8_t(data));
    int16_t r = Q857_ReadByte(block, offset);
    Print("\r\n[%4d,%3d]: Write data = %3d ,Read data = %3d.", int(block), int(offset), int(data), int(r));
}

void RunAbsolute() {
    static uint8_t wbuf[kBuffer], rbuf[kBuffer];
    uint16_t address = 0;
    int16_t data = 0, n = 0;
    Print("Please input a absolute addrss ( 0-65535 ) to write SRAM:");
    Scanf("%hu", &address);
    Print("Please input data( 0-255 ) to write SRAM:");
    Scanf("%hd", &data);
    wbuf[0] = uint8_t(data);
    Print("Please input N(0-100) byte to write SRAM:");
    Scanf("%hd", &n);
    if (n > kBuffer) n = kBuffer;  // the buffers hold 100 bytes
    for (int i = 0; i < n; ++i) wbuf[i] = wbuf[0];
    Q857_WriteAbsN(address, n, wbuf);
    Q857_ReadAbsN(address, n, rbuf);
    for (int i = 0; i < n; ++i) {
        Print(kRunResult, unsigned(uint16_t(address + i)), int(wbuf[i]), int(rbuf[i]));
        if (wbuf[i] != rbuf[i]) Getch();
    }
}

void RunBlock() {
    int16_t block = 0, offset = 0, data = 0, n = 0;
    Print("Please select block (0-1023) to write SRAM:");
    Scanf("%hd", &block);
    Print("Please select offset(0-127) to write SRAM:");
    Scanf("%hd", &offset);
    Print("Please input data(0-255) to write SRAM:");
    Scanf("%hd", &data);
    Print("Please input N(0-100) byte to write SRAM:");
    Scanf("%hd", &n);
    for (int16_t i = 0; i < n; ++i) {
        int16_t at = int16_t(offset + i);
        Q857_WriteByte(block, at, uint8_t(data));
        int16_t r = Q857_ReadByte(block, at);
        Print("\r\n[%4d,%3d]: Write data = %3d ,Read data = %3d.", int(block), int(at), int(data), int(r));
    }
}
}  // namespace

int main(int, char**) {
    InitLib();
    Q857_Init();
    Puts("\r\n");
    Puts("*******************************************\r\n");
    Puts(kTitle);
    Puts("|                                         |\r\n");
    Puts(kDate);
    Puts("*******************************************\r\n");
    int16_t choice = 0;
    do {
        choice = 0;
        Puts("\r\n");
        Print("1) Use [Absolute address] method to test 1 byte of %s SRAM\r\n", kSize);
        Print("2) Use [Block ,Offset] method to test 1 byte of %s SRAM\r\n", kSize);
        Print("3) Use [Absolute address] method to test N byte of %s SRAM\r\n", kSize);
        Print("4) Use [Block ,Offset] method to test N byte of %s SRAM\r\n", kSize);
        Puts("\r\n");
        Puts("5) Quits demo program\r\n\r\n");
        Puts("Choose an option and press [Enter]:");
        Scanf("%hd", &choice);
        Puts("\r\n");
        if (choice < 1 || choice > 4) continue;
        Q857_Init();
        switch (choice) {
            case 1:
                OneByteAbsolute();
                break;
            case 2:
                OneByteBlock();
                break;
            case 3:
                RunAbsolute();
                break;
            default:
                RunBlock();
                break;
        }
        Puts("\r\nPress any key to continue...\r\n");
        Getch();
    } while (choice != 5);
    return 0;
}

// Writes a text file of 100 lines to flash disk A, clearing the disk first
// when less than 2,000 bytes are left.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "lib/core/console.h"
#include "lib/core/system.h"
#include "lib/storage/filesys.h"

namespace {
char buffer[1024];
}

int main(int, char**) {
    InitLib();
    uint32_t free_bytes = DiskFreeSize(0);
    Print("Free size is %lu bytes\r\n", static_cast<unsigned long>(free_bytes));
    Print("test %s\r\n", __DATE__);
    if (free_bytes < 2000) DiskDeleteAll(0);
    int16_t r = FileOpenWrite(0);
    if (r != 0) {
        Print("Can not Open a file for writing data,error=%d\r\n", r);
        return 0;
    }
    for (int i = 1; i <= 100; ++i) {
        int n = std::snprintf(buffer, sizeof buffer, "This is line %d\r\n", i);
        int32_t w = FileWrite(0, buffer, uint16_t(n));
        // A failed write has dropped the file; a short one left it open on a
        // full disk. Either way it is not closed as if it were whole.
        if (w < 0) {
            Print("Can not write data to the file,error=%ld\r\n", static_cast<long>(w));
            return 0;
        }
        if (w < n) {
            Print("Can not write data to the file,the disk is full\r\n");
            return 0;
        }
    }
    FileDateMode = 0;
    FlashFileHeader h;
    std::memset(&h, 0, sizeof h);
    h.year = 0xDE;
    h.month = 8;
    h.day = 11;
    h.hour = 11;
    h.minute = 30;
    h.second = 8;
    std::strcpy(h.name, "test1.txt");
    r = FileClose(0, &h);
    if (r != 0) Print("Can not close the file,error=%d\r\n", r);
    return 0;
}

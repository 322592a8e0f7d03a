// Command shell of the NAND flash boards: finds the board, shows its model
// and size on the 5-digit display, then dumps pages, changes the block,
// fills and programs a page, erases a block, tests one block or all of them
// (each block's data is saved first and restored after), resets the chip and
// shows its status. Built as Q850DEMO and Q851DEMO; the model comes from the
// size the chip reports.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "hal/hal.h"
#include "lib/boards/memory/Q850.h"
#include "lib/core/console.h"
#include "lib/core/led.h"
#include "lib/core/system.h"

char Prompt[20];
int cmdlength = 0;
int block = 0;
int page = 0;
// One word of failure bits per block, set by TestOneBlock: 0x04 first erase, 0x08 bytes not 0xFF
// after it, 0x20 pattern mismatch, 0x40 second erase, 0x80 restored data mismatch. Block numbers
// index it directly, so MaxBlock must not exceed 8192.
uint16_t TestResult[8192];
uint8_t Pattern[528];
// Holds a whole block, spare bytes included: 32 * 528 = 16,896 bytes. PageNoPerBlock must not
// exceed 32.
uint8_t SavedData[32 * 528];
uint8_t PageBuf[528];
char cmd[80];

namespace {
// A page buffer is 512 data bytes followed by 16 spare bytes; the driver calls get a pointer to
// each part.
constexpr int kPage = 528;
constexpr int kData = 512;

struct Model {
    int mb;
    int digit;
    const char* text;
};
constexpr Model kModels[] = {
    {4, 0, "Find Q850, flash size=%d M bytes\r\n"},   {8, 1, "Find Q851, flash size=%d M bytes\r\n"},
    {16, 2, "Find Q852, flash size=%d M bytes\r\n"},  {64, 3, "Find Q853, flash size=%d M bytes\r\n"},
    {128, 4, "Find Q854, flash size=%d M bytes\r\n"},
};

uint32_t ticks() { return hal_peekd(TimeTicks); }

// The number after the command's letters, as a signed 16-bit "%i".
bool number_after(const char* rest, int* out) {
    short v;
    // %hi takes decimal, 0x hexadecimal and leading-zero octal, so "0x1F" gives 31 and "010" gives
    // 8. On failure *out stays unset, so callers test the result first.
    if (std::sscanf(rest, "%hi", &v) != 1) return false;
    *out = v;
    return true;
}

int lower(char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

// Compares without regard to case. With n one more than the word's length the terminator counts
// too and the match is exact ("quit", 5); with n equal to the length, more text may follow
// ("erase", 5).
bool same_text(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
        if (!a[i]) return true;
    }
    return true;
}

uint32_t count_not_ff(const uint8_t* p, int n) {
    uint32_t count = 0;
    for (int i = 0; i < n; ++i) count += p[i] != 0xFF;
    return count;
}

uint32_t count_different(const uint8_t* a, const uint8_t* b, int n) {
    uint32_t count = 0;
    for (int i = 0; i < n; ++i) count += a[i] != b[i];
    return count;
}
}  // namespace

void ShowBlockPage() { Print("Block=%d(%03X), Page=%d(%X)", block, block, page, page); }

void DumpData() {
    ShowBlockPage();
    for (int i = 0; i < kData; ++i) {
        if (i % 16 == 0) Print("\r\n%03d(%03X):", i, i);
        Print(" %02X", PageBuf[i]);
    }
    Print("\r\nSpare data are:");
    for (int i = kData; i < kPage; ++i) Print(" %02X", PageBuf[i]);
}

void DumpPage() {
    int p;
    // A missing or out-of-range number leaves the current page, so a plain "d" or an empty line
    // dumps the next page in turn.
    if (cmdlength > 1 && number_after(cmd + 1, &p) && p >= 0 && p < PageNoPerBlock) page = p;
    int r = Q850_Read_Page(uint16_t(block), uint16_t(page), PageBuf, PageBuf + kData);
    // Returns before the page advances, so the next dump tries the same page again.
    if (r) {
        Print("[Read Page error=%d]", r);
        return;
    }
    DumpData();
    // Steps on for the next dump: past the block's last page to page 0 of the next block, and past
    // the last block to block 0.
    if (++page >= PageNoPerBlock) {
        page = 0;
        if (++block >= int(MaxBlock)) block = 0;
    }
}

void ChangeBlock() {
    int n;
    if (cmdlength > 1 && number_after(cmd + 1, &n) && n >= 0 && n < int(MaxBlock)) block = n;
    ShowBlockPage();
}

void EraseBlock() {
    int n;
    if (cmdlength > 5 && number_after(cmd + 5, &n) && n >= 0 && n < int(MaxBlock)) block = n;
    // The question names the block about to be erased, which is still the current one when no
    // valid number was typed.
    Print("Do you want erase blcok %d(%3X)?", block, block);
    int key = Getch() & 0xFF;
    if (key != 'y' && key != 'Y') return;
    uint32_t start = ticks();
    Print("\r\nErase blcok %d(%3X)...", block, block);
    Q850_WP_FLASH(1);
    int r = Q850_Erase_FLASH_Block(uint16_t(block));
    // The unsigned difference stays right when the tick counter wraps between the two readings.
    if (r)
        Print("\r\nerror code=%d", r);
    else
        Print("Erase success.(%ldms)", long(int32_t(ticks() - start)));
}

void FillPage() {
    if (cmdlength == 1) {
        Print("use : F page data\r\nuse 0x for Hex data");
        return;
    }
    short pg = 0, value = 0;
    int n = std::sscanf(cmd + 1, "%hi %hi", &pg, &value);
    // No page number leaves n at 0 or EOF. One number selects the ramp below, two a constant fill.
    if (n < 1) return;
    if (pg < 0 || pg >= PageNoPerBlock) {
        Print("Page number Error");
        return;
    }
    page = pg;
    if (n == 2) {
        Print("Fill page %d with 0x%X(%d)", page, unsigned(uint16_t(value)), int(value));
        // Only the low byte is used, so 0x1FF fills with 0xFF; the spare bytes are filled as well.
        std::memset(PageBuf, uint8_t(value), kPage);
    } else {
        Print("Fill page %d start with 0x%X(%d)", page, unsigned(page), page);
        // The ramp starts at the page number and wraps at 256: on page 3 byte 0 is 3 and byte 253
        // is 0 again.
        for (int i = 0; i < kPage; ++i) PageBuf[i] = uint8_t(i + page);
    }
    uint32_t start = ticks();
    Q850_WP_FLASH(1);
    int r = Q850_Write_Page(uint16_t(block), uint16_t(page), PageBuf, PageBuf + kData);
    if (r)
        Print("[Write error=%d]", r);
    else
        Print("[time=%lu ms]", static_cast<unsigned long>(uint32_t(ticks() - start)));
    Q850_WP_FLASH(0);
}

// From the first erase until the restore the block's data exists only in SavedData, so a failed
// step sets its bit in TestResult and goes on instead of returning. Overwrites PageBuf and Pattern
// but leaves the current block and page alone.
int TestOneBlock(int b) {
    uint16_t ub = uint16_t(b);
    Print("\r\nTest Blcok %d(%X)...", b, b);
    Print("\r\nBackup data ...");
    for (int i = 0; i < PageNoPerBlock; ++i)
        Q850_Read_Page(ub, uint16_t(i), SavedData + i * kPage, SavedData + i * kPage + kData);

    Print("\r\nErase ...");
    Q850_WP_FLASH(1);
    int r = Q850_Erase_FLASH_Block(ub);
    if (r) {
        Print("\r\nErase rerror code=%d", r);
        TestResult[b] |= 0x04;
    }

    Print("\r\nErase check...");
    uint32_t count = 0;
    for (int i = 0; i < PageNoPerBlock; ++i) {
        Q850_Read_Page(ub, uint16_t(i), PageBuf, PageBuf + kData);
        // Erased NAND reads 0xFF in every byte, so any other value counts as an error, in the
        // spare bytes too.
        count += count_not_ff(PageBuf, kPage);
    }
    if (count) {
        Print("error count=%lu", static_cast<unsigned long>(count));
        TestResult[b] |= 0x08;
    } else {
        Print("OK");
    }

    Print("\r\nWrite test pattern & check...");
    std::srand(uint16_t(ticks()));
    count = 0;
    for (int i = 0; i < PageNoPerBlock; ++i) {
        // Each page gets fresh random bytes, so a page that landed in another page's place would
        // show up as a mismatch.
        for (int k = 0; k < kPage; ++k) Pattern[k] = uint8_t(std::rand());
        Q850_Write_Page(ub, uint16_t(i), Pattern, Pattern + kData);
        Q850_Read_Page(ub, uint16_t(i), PageBuf, PageBuf + kData);
        count += count_different(Pattern, PageBuf, kPage);
    }
    if (count) {
        Print("error count=%lu", static_cast<unsigned long>(count));
        TestResult[b] |= 0x20;
    } else {
        Print("OK");
    }

    // Programming NAND only turns 1 bits into 0, so the pattern must be erased before the saved
    // data can go back.
    Print("\r\nErase ...");
    r = Q850_Erase_FLASH_Block(ub);
    if (r) {
        Print("\r\nErase rerror code=%d", r);
        TestResult[b] |= 0x40;
    }

    Print("\r\nRestore the saved data...");
    count = 0;
    for (int i = 0; i < PageNoPerBlock; ++i) {
        uint8_t* saved = SavedData + i * kPage;
        Q850_Write_Page(ub, uint16_t(i), saved, saved + kData);
        Q850_Read_Page(ub, uint16_t(i), PageBuf, PageBuf + kData);
        count += count_different(saved, PageBuf, kPage);
    }
    if (count) {
        Print("error count=%lu", static_cast<unsigned long>(count));
        TestResult[b] |= 0x80;
    } else {
        Print("OK");
    }
    return 0;
}

void TestBlock() {
    if (cmdlength == 1) {
        TestOneBlock(block);
        return;
    }
    // The letter must follow the 't' directly: "ta" tests all blocks, while "t a" reaches the
    // number parse below, fails there and tests nothing.
    if (cmd[1] == 'a' || cmd[1] == 'A') {
        // TestOneBlock only adds bits, so results of earlier tests are cleared first, or the
        // summary would list them again.
        for (int b = 0; b < int(MaxBlock); ++b) TestResult[b] = 0;
        for (int b = 0; b < int(MaxBlock); ++b) TestOneBlock(b);
        int errors = 0;
        for (int b = 0; b < int(MaxBlock); ++b)
            if (TestResult[b]) {
                Print("<EB:%d>", b);
                // Counts blocks, not bytes: a block with several failure bits adds one.
                ++errors;
            }
        if (errors == 0)
            Print("\r\nALL OK.");
        else
            Print("\r\n%d errors", errors);
        return;
    }
    int n;
    if (number_after(cmd + 1, &n) && n >= 0 && n < int(MaxBlock)) TestOneBlock(n);
}

void ResetFlash() {
    Print("Reset Flash");
    Q850_Reset_FLASH();
}

void ShowFlashStatus() { Print("Status=%02X", Q850_Read_FLASH_Status()); }

void ShowHelp() {
    Puts(
        "quit: quit Q850demo.exe\r\nd [page]: DumpPage(or dump next page)\r\nb block: change to block\r\nf page data: "
        "Fill Page with data\r\nt block:Test Block\r\nTA :Test ALL Block\r\nerase: Erase Block\r\nr: reset flash\r\ns: "
        "show Flash status\r\nh/?: Show help message\r\n");
}

void NewDemo() {
    InitLib();
    Print("\r\nQ850 Demo Program : ");
    Init5DigitLed();
    SHOW5DIGITLEDWITHDOT(1, 0);
    SHOW5DIGITLED(3, 8);
    SHOW5DIGITLED(4, 5);
    int size = Q850_Init();
    if (size == 0) {
        Print("Can not find any Q85x board");
        return;
    }
    SHOW5DIGITLEDWITHDOT(2, size);
    // A size without a board model (32 MB) shows no model digit.
    char model = '?';
    // A size of 16 shows digit 2 and gives the prompt "[Q852:16M]"; the longest prompt, for 128
    // MB, takes 14 of the 20 bytes with its terminator.
    for (const Model& m : kModels)
        if (m.mb == size) {
            Print(m.text, size);
            SHOW5DIGITLED(5, m.digit);
            model = char('0' + m.digit);
        }
    std::snprintf(Prompt, sizeof Prompt, "\r\n[Q85%c:%dM]", model, size);
    ShowHelp();
    ShowBlockPage();
    for (;;) {
        Puts(Prompt);
        cmdlength = LineInput(cmd, 79);
        char c = char(lower(cmd[0]));
        // Quit needs the whole word, while the single-letter commands look at the first character
        // alone, so "dump" also dumps a page. A line that matches nothing just brings the prompt
        // back.
        if (same_text(cmd, "quit", 5)) return;
        if (c == 'r')
            ResetFlash();
        else if (c == 's')
            ShowFlashStatus();
        else if (c == 'd' || cmdlength == 0)
            DumpPage();
        else if (c == 'b')
            ChangeBlock();
        else if (c == 'f')
            FillPage();
        else if (c == 't')
            TestBlock();
        else if (same_text(cmd, "erase", 5))
            EraseBlock();
        else if (c == 'h' || c == '?')
            ShowHelp();
    }
}

int main(int, char**) {
    NewDemo();
    return 0;
}

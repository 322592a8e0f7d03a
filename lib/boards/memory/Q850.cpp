/*
 * Drives a NAND flash chip through three adjacent I/O ports, for data, latch control and write
 * protection. Q850_Init comes first: it picks ports and pins by controller type, identifies the
 * chip, sets the geometry that the other calls compute with and, if asked, scans for bad blocks
 * into a far-memory bit table. Page transfers send a command, an address and then the data bytes,
 * and writes and erases poll the chip's status until it finishes. The block, page and column
 * travel to the address routine in module variables, so two operations must not overlap.
 */
#include "lib/boards/memory/Q850.h"

#include "hal/hal.h"
#include "lib/core/errors.h"
#include "lib/core/pio.h"
#include "lib/core/system.h"

int16_t PageDataSize = 0;
int16_t PageSpareDataSize = 0;
uint16_t MaxBlock = 0;
// Number of blocks counted bad; while it is 0, Q850_IsBlockValid does not consult the table.
int16_t Q850_InvalidNo = 0;
uint16_t Q850_Base = 0;
int16_t Pin_CTRL_1 = 9;
int16_t Pin_CTRL_2 = 14;
int16_t bNeedCTRL_12 = 1;
// Chip size in megabytes, 0 until a chip is recognised; above 32 the chip takes a fourth address
// byte.
int16_t cFlashType = 0;
int16_t WP = 0;
// Base-2 logarithm of the pages per block: 4 for 16 pages, 5 for 32.
int16_t PageShift = 4;
// One bit per block in far memory, set for a bad block.
FarPtr Q850_InvalidTable;
// The value -1 means that no scan has found a good block yet.
int16_t Q850_FirstBlock = -1;
int16_t Q850_CheckValidBlock = 1;
// Nonzero makes page writes read back and compare, and erases check that the block is blank.
int16_t Q850_CheckWriteData = 0;
// Holds one full page with its spare bytes, for the verify and blank checks.
FarPtr Q850_PageBuf;
uint16_t Q850_Block = 0;
uint16_t Q850_Page = 0;
uint16_t Q850_Addr = 0;
int16_t PageSize_A = 0;
int16_t PageFullSize = 0;
int16_t PageNoPerBlock = 0;
void (*Q850_FLASH_ADDR)() = nullptr;

namespace {
constexpr uint8_t kLatchIdle = 0, kLatchCommand = 1, kLatchAddress = 2;
constexpr uint8_t kProtectBase = 6;
constexpr uint8_t kStatusReady = 0x40, kStatusFail = 0x01;
// The bad-block mark is spare byte 5, after the 512 data bytes. The address cycle sends only the
// low byte, which is that 5.
constexpr uint16_t kBadMarkColumn = 517;
constexpr uint32_t kReadyPolls = 65536;
constexpr uint32_t kResetPolls = 100000;
constexpr int32_t kWriteTicks = 5;

constexpr int16_t kOutOfRange = 2, kBusy = 3, kVerifyDiffers = 4, kNoVerifyBuffer = 0x20;
constexpr int16_t kPastPage = kErrNandPastPage, kNoBlankBuffer = kErrNandNoBuffer, kBusyBeforeSpare = kErrNandBusy;

struct Device {
    uint8_t code;
    int16_t mb, pages;
    uint16_t blocks;
    int16_t shift;
};
// The columns must agree: for 0x76, 4096 blocks of 32 pages of 512 bytes make 64 MB, and 1 << 5 is
// 32 pages.
constexpr Device kDevices[] = {
    {0xE3, 4, 16, 512, 4},   {0xE6, 8, 16, 1024, 4},  {0x73, 16, 32, 1024, 5},
    {0x75, 32, 32, 2048, 5}, {0x76, 64, 32, 4096, 5}, {0x79, 128, 32, 8192, 5},
};

uint16_t data_port() { return Q850_Base; }
uint16_t latch_port() { return uint16_t(Q850_Base + 1); }
uint16_t protect_port() { return uint16_t(Q850_Base + 2); }

void pin_low() { SetPio(Pin_CTRL_1, 0); }
void pin_high() { SetPio(Pin_CTRL_1, 1); }
// The page, status and erase transfers frame themselves only on controllers that need it.
void pin_low_if_needed() {
    if (bNeedCTRL_12) pin_low();
}
void pin_high_if_needed() {
    if (bNeedCTRL_12) pin_high();
}

// MaxBlock is 0 until a chip is recognised, so before that every address is refused.
bool in_range(uint16_t block, uint16_t page) { return block < MaxBlock && page < uint16_t(PageNoPerBlock); }

// The address routine takes no arguments and finds its values in these variables; with no routine
// chosen, nothing is sent.
void address(uint16_t block, uint16_t page, uint16_t column) {
    Q850_Addr = column;
    Q850_Page = page;
    Q850_Block = block;
    if (Q850_FLASH_ADDR) Q850_FLASH_ADDR();
}

// The address has one column byte, so the command picks the area it counts in: column 300 uses
// 0x01 and sends 44, column 512 uses 0x50 and sends 0.
uint8_t area_command(uint16_t column) {
    if (column < uint16_t(PageSize_A)) return 0x00;
    if (column < uint16_t(PageDataSize)) return 0x01;
    return 0x50;
}

// The row bytes of a page address; the column byte comes before them.
void row_bytes(uint16_t block, uint16_t page) {
    // Block 3, page 2 with 32 pages per block is row 98. Bits above 16 are cut off here and sent
    // separately on larger chips.
    uint16_t row = uint16_t((uint32_t(block) << PageShift) | page);
    hal_outb(data_port(), uint8_t(row));
    hal_outb(data_port(), uint8_t(row >> 8));
}

// One run of data bytes from the chip, into program memory or a heap block.
void read_run(uint16_t count, uint8_t* host, FarPtr far) {
    pin_low_if_needed();
    for (uint16_t i = 0; i < count; ++i) {
        uint8_t b = hal_inb(data_port());
        // A null host pointer selects the far-memory destination.
        if (host)
            host[i] = b;
        else
            hal_pokeb(far + i, b);
    }
    pin_high_if_needed();
}

void write_run(uint16_t count, const uint8_t* data) {
    for (uint16_t i = 0; i < count; ++i) hal_outb(data_port(), data[i]);
}

int16_t read_range(uint16_t block, uint16_t page, uint16_t column, uint16_t length, uint8_t* host, FarPtr far) {
    if (!in_range(block, page)) return kOutOfRange;
    // An empty read succeeds without touching the chip.
    if (length == 0) return 0;
    // Counted in 32 bits, so a column near 65535 cannot wrap past the test.
    if (uint32_t(column) + length > uint32_t(PageDataSize + PageSpareDataSize)) return kPastPage;
    if (Q850_WaitFlashReady()) return kBusy;
    uint8_t area = area_command(column);
    Q850_FlashCmd(area);
    address(block, page, column);
    // The chip loads the page into its register during this wait; bytes taken earlier would not be
    // the page's.
    if (Q850_WaitFlashReady()) return kBusy;
    Q850_FlashCmd(area);
    read_run(length, host, far);
    return 0;
}

// Compares a run of program memory with the verify buffer from the given byte on.
bool same_as_buffer(const uint8_t* data, uint16_t count, uint16_t at) {
    for (uint16_t i = 0; i < count; ++i)
        if (hal_peekb(Q850_PageBuf + (at + i)) != data[i]) return false;
    return true;
}

// The pointers are nulled after freeing, so calling this twice frees nothing twice.
void free_buffers() {
    if (!Q850_InvalidTable.is_null()) {
        hal_farfree(Q850_InvalidTable);
        Q850_InvalidTable = FarPtr();
    }
    if (!Q850_PageBuf.is_null()) {
        hal_farfree(Q850_PageBuf);
        Q850_PageBuf = FarPtr();
    }
}

void place_board() {
    uint8_t type = hal_peekb(__OsType__);
    // The high byte comes first in memory: bytes 2 and 1 make 0x0201.
    uint16_t version = uint16_t(hal_peekb(MK_FP(0xF000, 0x0010)) << 8 | hal_peekb(MK_FP(0xF000, 0x0011)));
    switch (type) {
        case 0x60:
            Q850_Base = 0x0200;
            Pin_CTRL_1 = 24;
            Pin_CTRL_2 = 25;
            break;
        case 0x25:
            // From this version on, the bulk transfers need no pin framing and the pin numbers
            // stay as they were.
            if (version >= 0x0201) {
                Q850_Base = 0x0500;
                bNeedCTRL_12 = 0;
            } else {
                Q850_Base = 0x0608;
                Pin_CTRL_1 = 20;
                Pin_CTRL_2 = 21;
            }
            break;
        case 0x28:
            Q850_Base = 0x0610;
            if (version >= 0x0201) {
                bNeedCTRL_12 = 0;
            } else {
                Pin_CTRL_1 = 20;
                Pin_CTRL_2 = 21;
            }
            break;
        case 0x53:
            Q850_Base = 0x0100;
            Pin_CTRL_1 = 20;
            Pin_CTRL_2 = 21;
            break;
        // An unknown controller keeps the base port and pins already set.
        default:
            break;
    }
}
}  // namespace

// The latch port must say "command" before the byte goes out and return to idle afterwards, or the
// chip would take the byte for something else. The pin frames the byte whatever bNeedCTRL_12 says.
void Q850_FlashCmd(uint8_t command) {
    hal_outb(latch_port(), kLatchCommand);
    pin_low();
    hal_outb(data_port(), command);
    pin_high();
    hal_outb(latch_port(), kLatchIdle);
}

// Two row bytes reach 65536 pages, which is 32 MB at 512 bytes each.
void Q850_FlashAddr3() {
    hal_outb(latch_port(), kLatchAddress);
    pin_low();
    hal_outb(data_port(), uint8_t(Q850_Addr));  // the offset within the area the read pointer chose
    row_bytes(Q850_Block, Q850_Page);
    pin_high();
    hal_outb(latch_port(), kLatchIdle);
}

// On a 32-page chip block 2048 starts at row 65536: both row bytes are 0, and the fourth byte,
// 2048 >> 11, is 1.
void Q850_FlashAddr4() {
    hal_outb(latch_port(), kLatchAddress);
    pin_low();
    hal_outb(data_port(), uint8_t(Q850_Addr));
    row_bytes(Q850_Block, Q850_Page);
    hal_outb(data_port(), uint8_t(Q850_Block >> (16 - PageShift)));  // row bits above 16
    pin_high();
    hal_outb(latch_port(), kLatchIdle);
}

void Q850_ReadId(uint8_t* maker, uint8_t* device) {
    Q850_FlashCmd(0x90);
    hal_outb(latch_port(), kLatchAddress);
    pin_low();
    // The ID command takes a single address byte of 0.
    hal_outb(data_port(), 0);
    pin_high();
    hal_outb(latch_port(), kLatchIdle);
    pin_low();
    *maker = hal_inb(data_port());
    *device = hal_inb(data_port());
    pin_high();
}

int16_t Q850_WaitFlashReady() {
    // Bit 0 of the latch port shows ready; the poll limit keeps a missing chip from hanging the
    // program.
    for (uint32_t i = 0; i < kReadyPolls; ++i)
        if (hal_inb(latch_port()) & 1) return 0;
    return kErrTimeout;
}

uint8_t Q850_Read_FLASH_Status() {
    Q850_FlashCmd(0x70);
    pin_low_if_needed();
    uint8_t status = hal_inb(data_port());
    pin_high_if_needed();
    return status;
}

int16_t Q850_Reset_FLASH() {
    Q850_FlashCmd(0xFF);
    uint32_t count = 0;
    for (;;) {
        ++count;
        uint8_t status = Q850_Read_FLASH_Status();
        // Done when the chip is ready with the fail bit clear; a chip that never gets there ends
        // the loop by count.
        if ((status & (kStatusReady | kStatusFail)) == kStatusReady || count >= kResetPolls) break;
    }
    return count >= kResetPolls ? 1 : 0;
}

int16_t Q850_Wait_WriteFinished() {
    uint32_t start = GetTimeTicks();
    for (;;) {
        uint8_t status = Q850_Read_FLASH_Status();
        // A good end reads 0xC0 and gives 0. A failed one, 0xC1, gives 1, and a write-protected
        // chip, 0x40, gives 0x80.
        if (status & kStatusReady) return int16_t(status ^ 0xC0);
        int32_t elapsed = int32_t(GetTimeTicks() - start);
        if (elapsed > kWriteTicks) return kBusy;
    }
}

void Q850_WP_FLASH(int16_t flag) {
    // Only the low byte of the flag counts. A value of 1 opens the chip for writing, as
    // Q850_MarkInvalidBlock does around its writes, and 0 closes it.
    WP = (flag & 0xFF) ? 1 : 0;
    hal_outb(protect_port(), uint8_t(kProtectBase + WP));
}

int16_t Q850_Init() {
    place_board();
    if (bNeedCTRL_12) {
        SetPioDir(Pin_CTRL_1, 0);
        SetPioDir(Pin_CTRL_2, 0);
        SetPio(Pin_CTRL_1, 1);
        SetPio(Pin_CTRL_2, 1);
    }
    hal_outb(latch_port(), kLatchIdle);
    // Puts out WP as it stands, so a repeated start keeps the current protection setting.
    hal_outb(protect_port(), uint8_t(kProtectBase + WP));
    // A reset timeout alone does not end the start: a chip that shows ready but keeps its fail bit
    // set still goes on to identification.
    if (Q850_Reset_FLASH() == 1 && !(Q850_Read_FLASH_Status() & kStatusReady)) return cFlashType;

    uint8_t maker = 0, device = 0;
    Q850_ReadId(&maker, &device);
    const Device* d = nullptr;
    for (const Device& e : kDevices)
        if (e.code == device) d = &e;
    if (!d) return cFlashType;

    cFlashType = d->mb;
    PageDataSize = 512;
    PageSpareDataSize = 16;
    PageNoPerBlock = d->pages;
    MaxBlock = d->blocks;
    PageShift = d->shift;
    // Must be chosen before the bad-block scan below, which already addresses pages.
    Q850_FLASH_ADDR = cFlashType > 32 ? Q850_FlashAddr4 : Q850_FlashAddr3;
    PageFullSize = int16_t(PageDataSize + PageSpareDataSize);
    // The boundary between the two 256-byte halves that area_command tells apart.
    PageSize_A = int16_t(PageDataSize / 2);

    // A program that starts the module again (the Q243 demo does at every
    // action) gets its earlier blocks back first, so the heap does not run dry.
    free_buffers();
    Q850_PageBuf = hal_farmalloc(uint32_t(PageFullSize));
    if (Q850_CheckValidBlock) Q850_BuildInvalidTable();
    return cFlashType;
}

void Q850_Close() { free_buffers(); }

int16_t Q850_Read_Page(uint16_t block, uint16_t page, uint8_t* data, uint8_t* spare) {
    if (!in_range(block, page)) return kOutOfRange;
    if (Q850_WaitFlashReady()) return kBusy;
    Q850_FlashCmd(0x00);
    address(block, page, 0);
    if (Q850_WaitFlashReady()) return kBusy;
    Q850_FlashCmd(0x00);
    pin_low_if_needed();
    // Data and spare bytes come in one run, because the chip moves on from the data area into the
    // spare area by itself.
    for (int16_t i = 0; i < PageDataSize; ++i) data[i] = hal_inb(data_port());
    for (int16_t i = 0; i < PageSpareDataSize; ++i) spare[i] = hal_inb(data_port());
    pin_high_if_needed();
    return 0;
}

int16_t Q850_Write_Page(uint16_t block, uint16_t page, const uint8_t* data, const uint8_t* spare) {
    if (!in_range(block, page)) return kOutOfRange;
    // Points the chip at the start of the page, whichever area the previous command chose; 0x80
    // then opens the data input.
    Q850_FlashCmd(0x00);
    Q850_FlashCmd(0x80);
    address(block, page, 0);
    pin_low_if_needed();
    write_run(uint16_t(PageDataSize), data);
    write_run(uint16_t(PageSpareDataSize), spare);
    pin_high_if_needed();
    // Starts the programming; until this command the bytes are only in the chip's register.
    Q850_FlashCmd(0x10);
    int16_t r = Q850_Wait_WriteFinished();
    if (r == 0 && Q850_CheckWriteData) {
        // By now the page is written; this code says only that it could not be checked.
        if (Q850_PageBuf.is_null()) return kNoVerifyBuffer;
        read_range(block, page, 0, uint16_t(PageFullSize), nullptr, Q850_PageBuf);
        if (!same_as_buffer(data, uint16_t(PageDataSize), 0) ||
            !same_as_buffer(spare, uint16_t(PageSpareDataSize), uint16_t(PageDataSize)))
            r = kVerifyDiffers;
    }
    return r;
}

int16_t Q850_Read_Page_nByte(uint16_t block, uint16_t page, uint16_t column, uint8_t* buffer, uint16_t length) {
    return read_range(block, page, column, length, buffer, FarPtr());
}

#ifndef Q850_WITHOUT_NBYTE_WRITE
int16_t Q850_Write_Page_nByte(uint16_t block, uint16_t page, uint16_t column, const uint8_t* data, uint16_t length) {
    if (!in_range(block, page)) return kOutOfRange;
    if (length == 0) return 0;
    // Column 520 with length 8 ends exactly at 528 and passes; length 9 is refused.
    if (uint32_t(column) + length > uint32_t(PageDataSize + PageSpareDataSize)) return kPastPage;
    // Sets the area the column byte counts in and so has to precede 0x80.
    Q850_FlashCmd(area_command(column));
    Q850_FlashCmd(0x80);
    address(block, page, column);
    pin_low_if_needed();
    write_run(length, data);
    pin_high_if_needed();
    Q850_FlashCmd(0x10);
    int16_t r = Q850_Wait_WriteFinished();
    if (r == 0 && Q850_CheckWriteData) {
        if (Q850_PageBuf.is_null()) return kNoVerifyBuffer;
        read_range(block, page, column, length, nullptr, Q850_PageBuf);
        // The run was read back to the start of the buffer, whatever its column, so the comparison
        // starts at 0.
        if (!same_as_buffer(data, length, 0)) r = kVerifyDiffers;
    }
    return r;
}
#endif

int16_t Q850_Erase_FLASH_Block(uint16_t block) {
    if (block >= MaxBlock) return kOutOfRange;
    Q850_FlashCmd(0x60);
    hal_outb(latch_port(), kLatchAddress);
    pin_low_if_needed();
    // An erase address has no column byte, only the row of the block's first page.
    row_bytes(block, 0);
    if (cFlashType > 32) hal_outb(data_port(), uint8_t(block >> (16 - PageShift)));
    pin_high_if_needed();
    hal_outb(latch_port(), kLatchIdle);
    Q850_FlashCmd(0xD0);
    int16_t r = Q850_Wait_WriteFinished();
    // With checking on, a block that does not read all ones answers 2.
    if (r == 0 && Q850_CheckWriteData) return Q850_CheckBlank(block);
    return r;
}

int16_t Q850_CheckBlank(uint16_t block) {
    if (Q850_PageBuf.is_null()) return kNoBlankBuffer;
    for (uint16_t page = 0; page < uint16_t(PageNoPerBlock); ++page) {
        // A read that does not fill the buffer leaves these and fails the test.
        hal_pokeb(Q850_PageBuf, 0x5E);
        hal_pokeb(Q850_PageBuf + 1, 0xC3);
        read_range(block, page, 0, uint16_t(PageFullSize), nullptr, Q850_PageBuf);
        // A page of 528 bytes is compared as 264 words.
        for (int16_t w = 0; w < PageFullSize / 2; ++w)
            if (hal_peekw(Q850_PageBuf + 2 * w) != 0xFFFF) return kOutOfRange;
    }
    return 0;
}

int16_t Q850_ReadSpareByte(uint16_t block, uint16_t page) {
    if (Q850_WaitFlashReady()) return kBusyBeforeSpare;
    Q850_FlashCmd(0x50);
    address(block, page, kBadMarkColumn);
    if (Q850_WaitFlashReady()) return kBusy;
    Q850_FlashCmd(0x50);
    pin_low();
    uint8_t b = hal_inb(data_port());
    pin_high();
    return b;
}

// Programs one byte only; the chip leaves the rest of the page as it was.
int16_t Q850_WriteSpareByte(uint16_t block, uint16_t page, uint8_t value) {
    if (Q850_WaitFlashReady()) return kBusyBeforeSpare;
    Q850_FlashCmd(0x50);
    Q850_FlashCmd(0x80);
    address(block, page, kBadMarkColumn);
    pin_low();
    hal_outb(data_port(), value);
    pin_high();
    Q850_FlashCmd(0x10);
    return Q850_Wait_WriteFinished();
}

void Q850_BuildInvalidTable() {
    // A chip of 4096 blocks needs 512 bytes.
    Q850_InvalidTable = hal_farmalloc(MaxBlock / 8u);
    if (Q850_InvalidTable.is_null()) return;
    for (uint16_t i = 0; i < MaxBlock / 8u; ++i) hal_pokeb(Q850_InvalidTable + i, 0);
    for (uint16_t b = 0; b < MaxBlock; ++b) {
        // A failed read (3, or -200 whose low byte is 0x38) counts the block bad.
        bool bad = (Q850_ReadSpareByte(b, 0) & 0xFF) != 0xFF;
        // The mark may be in either of the first two pages; the second is read only when the first
        // looks good.
        if (!bad) bad = (Q850_ReadSpareByte(b, 1) & 0xFF) != 0xFF;
        if (bad) {
            FarPtr byte = Q850_InvalidTable + b / 8;
            // Block 13 is bit 5 of byte 1.
            hal_pokeb(byte, uint8_t(hal_peekb(byte) | 1u << (b & 7)));
            ++Q850_InvalidNo;
        } else if (Q850_FirstBlock == -1) {
            Q850_FirstBlock = int16_t(b);
        }
    }
}

int16_t Q850_IsBlockValid(uint16_t block) {
    if (block >= MaxBlock) return 0;
    // With no bad block counted, or no table, any block in range passes as good.
    if (Q850_InvalidNo == 0 || Q850_InvalidTable.is_null()) return 1;
    return (hal_peekb(Q850_InvalidTable + block / 8) >> (block & 7)) & 1 ? 0 : 1;
}

int16_t Q850_GetFirstBlock() {
    if (Q850_FirstBlock != -1) return Q850_FirstBlock;
    for (uint16_t b = 0; b < MaxBlock; ++b)
        if (Q850_IsBlockValid(b)) return int16_t(b);
    // Also the answer when no block is valid, so 0 alone does not prove that block 0 is good.
    return 0;
}

void Q850_MarkInvalidBlock(uint16_t block) {
    if (block >= MaxBlock) return;
    // Opens the chip for the two spare-byte writes; the matching call below closes it again.
    Q850_WP_FLASH(1);
    if (!Q850_InvalidTable.is_null()) {
        FarPtr byte = Q850_InvalidTable + block / 8;
        hal_pokeb(byte, uint8_t(hal_peekb(byte) | 1u << (block & 7)));
    }
    // Both pages that the scan reads get a 0, so the block is found bad again at the next start.
    Q850_WriteSpareByte(block, 0, 0);
    Q850_WriteSpareByte(block, 1, 0);
    Q850_WP_FLASH(0);
    // Needed even after the table bit is set, because a count of 0 makes Q850_IsBlockValid skip
    // the table.
    ++Q850_InvalidNo;
}

// The far pointers are only nulled, not freed, so Q850_Close has to come first when buffers are
// held.
void Q850_ResetModuleData() {
    PageDataSize = PageSpareDataSize = 0;
    MaxBlock = 0;
    Q850_InvalidNo = 0;
    Q850_Base = 0;
    Pin_CTRL_1 = 9;
    Pin_CTRL_2 = 14;
    bNeedCTRL_12 = 1;
    cFlashType = 0;
    WP = 0;
    PageShift = 4;
    Q850_InvalidTable = FarPtr();
    Q850_FirstBlock = -1;
    Q850_CheckValidBlock = 1;
    Q850_CheckWriteData = 0;
    Q850_PageBuf = FarPtr();
    Q850_Block = Q850_Page = Q850_Addr = 0;
    PageSize_A = PageFullSize = PageNoPerBlock = 0;
    Q850_FLASH_ADDR = nullptr;
}

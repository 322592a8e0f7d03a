/*
 * Turns a block and offset, or an absolute address, into a page selection followed by one port
 * access. Both routes share Q857_CurPage, which must match the board's register, so Q857_Init
 * comes first.
 */
#include "lib/boards/memory/Q857.h"

#include "hal/hal.h"
#include "lib/core/errors.h"
#include "lib/core/pio.h"

uint16_t Q857_CurPage = 0;

namespace {
constexpr int16_t kBadBlock = kErrSramBlock, kBadOffset = kErrSramOffset;
constexpr int16_t kHighestOffset = 127;

// Rewrites the register only when the page changes, so accesses within one page skip that cost.
void use_page(uint16_t page) {
    if (page == Q857_CurPage) return;
    Q857_CurPage = page;
    Q857_SetPage();
}

// Address 0x1234 gives page 0x24, offset 0x34.
uint16_t page_of(uint32_t address) { return uint16_t(address >> 7); }
uint16_t offset_of(uint32_t address) { return uint16_t(address & 0x7F); }

int16_t check(int16_t block, int16_t offset) {
    if (block < 0 || block > Q857_HIGHEST_BLOCK) return kBadBlock;
    if (offset < 0 || offset > kHighestOffset) return kBadOffset;
    return 0;
}
}  // namespace

int16_t Q857_Init() {
    SetPioDir_14(0);
    Q857_CurPage = 0;
    // Called directly because use_page would find page 0 already cached and leave the register
    // unwritten.
    Q857_SetPage();
    return 0;
}

int16_t Q857_GetLibVersion() { return 0x200; }

void Q857_SetPage() {
    // With PIO14 high, these two writes would land in SRAM bytes 0 and 1.
    SetPioLow_14();
    hal_outb(0, uint8_t(Q857_CurPage));
    hal_outb(1, uint8_t(Q857_CurPage >> 8));
    SetPioHigh_14();
}

int16_t Q857_ReadByte(int16_t block, int16_t offset) {
    if (int16_t r = check(block, offset)) return r;
    use_page(uint16_t(block));
    return hal_inb(uint16_t(offset));
}

int16_t Q857_WriteByte(int16_t block, int16_t offset, uint8_t data) {
    if (int16_t r = check(block, offset)) return r;
    use_page(uint16_t(block));
    hal_outb(uint16_t(offset), data);
    return 0;
}

uint8_t Q857_ReadAbs(uint32_t address) {
    use_page(page_of(address));
    return hal_inb(offset_of(address));
}

void Q857_WriteAbs(uint32_t address, uint8_t data) {
    use_page(page_of(address));
    hal_outb(offset_of(address), data);
}

// Each byte selects its own page, so a run may cross pages; a count of zero or less transfers
// nothing.
int16_t Q857_ReadAbsN(uint32_t address, int16_t count, uint8_t* buffer) {
    for (; count > 0; --count) *buffer++ = Q857_ReadAbs(address++);
    return 0;
}

void Q857_WriteAbsN(uint32_t address, int16_t count, const uint8_t* data) {
    for (; count > 0; --count) Q857_WriteAbs(address++, *data++);
}

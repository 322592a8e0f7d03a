/*
 * Holds the table of expansion boards and attaches the one named by the machine description. The
 * board key is looked up by name, and the row found supplies the function that builds the devices
 * into the controller. That function reads further machine keys itself, so selecting a board and
 * configuring it stay separate. The helper that leaves out UARTs edits the description rather than
 * the machine, and the encoder boards call it before they take over the low ports.
 */
#include "sim/boards/expansion_board.h"

#include <cstring>
#include <string>

#include "sim/boards/analog_board.h"
#include "sim/boards/dio_boards.h"
#include "sim/boards/encoder_devices.h"
#include "sim/boards/nand_board.h"
#include "sim/boards/serial_boards.h"
#include "sim/boards/sram_board.h"
#include "sim/host/controller.h"

namespace sim {

const std::vector<BoardDef>& expansion_boards() {
    // Built on the first call and kept for the life of the program, so references and row pointers
    // handed out stay valid. A row holds the key value, the text for the user, the attach function
    // and what the board offers; features left out of a row keep their defaults. Attach functions
    // take only the controller, so boards that share a builder wrap it in a lambda that supplies
    // the model name, device code or size. A new board needs a unique name, because the lookup
    // stops at the first match.
    static const std::vector<BoardDef> boards = {
        {"none", "no expansion board", nullptr},
        {"q725",
         "Q725 analog board: AI0 0..20 mA, AI1 0..10 V, two 0..10 V outputs, 3 DI, 3 DO",
         [](Controller& c) { attach_analog_board(c, "q725"); },
         {.ai = 2, .di = true, .dout = true}},
        {"q723",
         "Q723 analog board: AI0..AI6 +-5 V, one +-5 V output, 2 DI, 2 DO",
         [](Controller& c) { attach_analog_board(c, "q723"); },
         {.ai = 7, .di = true, .dout = true}},
        {"q722",
         "Q722 analog board: AI0..AI2 +-5 V, one +-5 V output, 4 DI, 4 DO",
         [](Controller& c) { attach_analog_board(c, "q722"); },
         {.ai = 3, .di = true, .dout = true}},
        {"q721",
         "Q721 analog board: AI0 +-5 V, one +-5 V output, 4 DI, 6 DO",
         [](Controller& c) { attach_analog_board(c, "q721"); },
         {.ai = 1, .di = true, .dout = true}},
        {"q724",
         "Q724 analog board: AI0..AI3 0..10 V, 6 DO",
         [](Controller& c) { attach_analog_board(c, "q724"); },
         {.ai = 4, .dout = true}},
        {"q612",
         "Q612 analog board: AI0..AI3 0..20 mA, 2 DI, 6 DO",
         [](Controller& c) { attach_analog_board(c, "q612"); },
         {.ai = 4, .di = true, .dout = true}},
        {"q611",
         "Q611 analog board: AI0..AI7 0..20 mA",
         [](Controller& c) { attach_analog_board(c, "q611"); },
         {.ai = 8}},
        {"q962",
         "Q962 three-axis encoder counter board (enc-board=old: the older generation)",
         attach_q962,
         {.axes = 3, .on_uart_ports = true}},
        {"q961",
         "Q961 two-axis encoder counter board (enc-board=old: the older generation)",
         attach_q961,
         {.axes = 2, .on_uart_ports = true}},
        {"q237",
         "Q237: 5 DI and 5 DO at port 0, serial EEPROM (SCL PIO26, SDA PIO14, WP PIO4)",
         attach_q237,
         {.di = true, .dout = true}},
        {"q238", "Q238: as the Q237", attach_q238, {.di = true, .dout = true}},
        {"q235", "Q235: 4 DI and 4 DO at port 0", attach_q235, {.di = true, .dout = true}},
        {"q236", "Q236: 4 DI and 4 DO at port 0", attach_q236, {.di = true, .dout = true}},
        {"q241", "Q241: 8 DO at port 0", attach_q241, {.dout = true}},
        {"q242", "Q242: 1 DI and 2 DO at port 0", attach_q242, {.di = true, .dout = true}},
        {"q239", "Q239: COM3-COM5 two-wire RS-485 on OX16C950 UARTs, each port on its own pair", attach_q239},
        {"q405", "Q405: 4 DI at port 1, 6 relays at port 0", attach_q405, {.di = true, .dout = true}},
        {"q401", "Q401: 6 DI at port 1, 7 DO at port 0", attach_q401, {.di = true, .dout = true}},
        {"q406", "Q406: 7 DI and 7 DO at port 0", attach_q406, {.di = true, .dout = true}},
        {"q402", "Q402: 7 relays at port 0", attach_q402, {.dout = true}},
        {"q404", "Q404: 13 DO in a 16-bit word at port 0 (bits 0-6, 8-13)", attach_q404, {.dout = true}},
        {"q403", "Q403: 14 DI in a 16-bit word at port 0", attach_q403, {.di = true}},
        {"q850",
         "NAND flash board, 4 MB chip (device 0xE3)",
         [](Controller& c) { attach_nand_board(c, 0xE3); },
         {.nand = true}},
        {"q851",
         "NAND flash board, 8 MB chip (device 0xE6)",
         [](Controller& c) { attach_nand_board(c, 0xE6); },
         {.nand = true}},
        {"q852",
         "NAND flash board, 16 MB chip (device 0x73)",
         [](Controller& c) { attach_nand_board(c, 0x73); },
         {.nand = true}},
        {"q853",
         "NAND flash board, 64 MB chip (device 0x76)",
         [](Controller& c) { attach_nand_board(c, 0x76); },
         {.nand = true}},
        {"q854",
         "NAND flash board, 128 MB chip (device 0x79)",
         [](Controller& c) { attach_nand_board(c, 0x79); },
         {.nand = true}},
        {"q857",
         "battery SRAM board, 128 KB",
         [](Controller& c) { attach_sram_board(c, 1024); },
         {.on_uart_ports = true}},
        {"q858",
         "battery SRAM board, 512 KB",
         [](Controller& c) { attach_sram_board(c, 4096); },
         {.on_uart_ports = true}},
    };
    return boards;
}

// The comparison is exact and case-sensitive, and the name must not be null. The result points
// into the table and not at the name, so the caller's string may be gone afterwards.
const BoardDef* find_board(const char* name) {
    for (const BoardDef& b : expansion_boards())
        if (std::strcmp(b.name, name) == 0) return &b;
    return nullptr;
}

// Marks COM3 to COM8 as absent in the description, but only where the key is not there yet. If
// com4-uart is already given, it keeps its value while the other five are set to absent. A second
// call changes nothing, since by then all six keys exist.
void leave_out_uarts(Controller& c) {
    for (int n = 3; n <= 8; ++n) {
        std::string key = "com" + std::to_string(n) + "-uart";
        if (!c.desc.has(key)) c.desc.set(key, "absent");
    }
}

// Must run once the Os and the on-board devices exist: the digital I/O boards add a boot hook to
// the Os and look for the panel while they attach.
void add_expansion_board(Controller& c) {
    const BoardDef* b = find_board(c.desc.get("board", "none").c_str());
    // An unknown name gives a null row and none gives a row with a null function; in both cases
    // nothing is attached and no error is raised here.
    if (b && b->attach) b->attach(c);
}

}  // namespace sim

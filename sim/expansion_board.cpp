/*
 * Looks up the controller description's "board" entry by exact name in a static table and runs the
 * attach function found there.
 */
#include "sim/expansion_board.h"

#include <cstring>

#include "sim/controller.h"
#include "sim/encoder_devices.h"

namespace sim {

const std::vector<BoardDef>& expansion_boards() {
    static const std::vector<BoardDef> boards = {
        {"none", "no expansion board", nullptr},
        {"q962", "Q962 three-axis encoder counter board (enc-board=old: the older generation)", attach_q962},
        {"q961", "Q961 two-axis encoder counter board (enc-board=old: the older generation)", attach_q961},
    };
    return boards;
}

const BoardDef* find_board(const char* name) {
    for (const BoardDef& b : expansion_boards())
        if (std::strcmp(b.name, name) == 0) return &b;
    return nullptr;
}

void add_expansion_board(Controller& c) {
    const BoardDef* b = find_board(c.desc.get("board", "none").c_str());
    // An unknown name yields null and "none" has no attach function, so either leaves the
    // controller without a board.
    if (b && b->attach) b->attach(c);
}

}  // namespace sim

/*
 * Attaches an encoder board and gives each axis a simulated shaft that drives its lines. The
 * machine keys choose the board generation and, per axis, the speed schedule, signal form and
 * index. The shaft reports levels through a callback into the board, and the machine owns both.
 * The validators use the shaft's own parsers with no place for a result.
 */
#include "sim/boards/encoder_devices.h"

#include "sim/boards/encoder_board.h"
#include "sim/boards/expansion_board.h"
#include "sim/host/controller.h"
#include "sim/wiring/encoder_shaft.h"

namespace sim {

namespace {
void attach(Controller& c, int axes, uint8_t id) {
    Machine& m = c.m();
    leave_out_uarts(c);  // the board takes the bus from port 0 to 0x1F
    EncoderBoard::Config cfg;
    cfg.axes = axes;
    cfg.id = id;
    // Any value but old selects the new generation.
    cfg.new_gen = c.desc.get("enc-board", "new") != "old";
    cfg.cpld = uint8_t(c.desc.get_int("enc-cpld", 5));
    auto& board = m.own(std::make_unique<EncoderBoard>(m, c.pic, c.cpu, cfg));
    c.encoder = &board;
    for (int axis = 1; axis <= axes; ++axis) {
        std::string key = "enc" + std::to_string(axis);
        std::vector<EncoderShaft::Speed> schedule;
        EncoderShaft::parse_schedule(c.desc.get(key, "0"), &schedule);
        EncoderShaft::Signal signal = EncoderShaft::Signal::Quadrature;
        EncoderShaft::parse_signal(c.desc.get(key + "-signal", "ab"), &signal);
        std::string index = c.desc.get(key + "-index", "1000");
        // Stays 0 for both none and chatter; chatter is produced by the board's control reads, not
        // by the shaft.
        int64_t steps = 0;
        if (index == "chatter")
            board.set_index_chatter(axis, true);
        else if (index != "none")
            parse_number(index, &steps);
        // The callback outlives the loop, so it holds copies of the pointer and the axis number.
        EncoderBoard* b = &board;
        m.own(std::make_unique<EncoderShaft>(
            m, [b, axis](bool a, bool bl, bool cl) { b->set_inputs(axis, a, bl, cl); }, signal, steps, schedule));
    }
}
}  // namespace

void attach_q962(Controller& c) { attach(c, 3, 0x73); }
void attach_q961(Controller& c) { attach(c, 2, 0x72); }

bool valid_enc_schedule(const std::string& v) { return EncoderShaft::parse_schedule(v, nullptr); }
bool valid_enc_signal(const std::string& v) { return EncoderShaft::parse_signal(v, nullptr); }
bool valid_enc_index(const std::string& v) {
    int64_t n;
    // A numeric 0 is refused; a missing index is written as none.
    return v == "none" || v == "chatter" || (parse_number(v, &n) && n >= 1);
}

}  // namespace sim

// The controller's front as the user sees it while a program runs: the LED
// and the five digits (decimal points, intensity). On a terminal it is a
// status line kept on the bottom row, outside the scrolling console text;
// elsewhere one line per settled change, stamped with its virtual time
// ("panel at 1500 ms: LED (*)  display [0 0 0 A.E.]  intensity 7"). It
// only reads the device models.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sim/processor/machine.h"

namespace sim {

class Max7219;
class StatusLed;

class Panel {
public:
    enum class Style { StatusLine, Lines };
    Panel(Machine& m, const Max7219& display, const StatusLed& led, int fd, Style style);

    // The state in one line, e.g. "LED (*)  display [0 0 0 A.E.]  intensity 7";
    // compact: without the word display and with single blanks between the
    // parts ("LED (*) [0 0 0 A.E.] intensity 7"), for a narrow terminal.
    std::string render(bool compact = false) const;
    // A model changed.
    void mark_dirty();
    // Called every tick: draws a change once the models have been still for
    // a tick (status lines at most about 30 times a second of wall time).
    void poll();
    // Gives the terminal its whole screen back; the next draw takes the row again.
    void close();
    // More of the front, appended to the line (an expansion board's inputs and outputs).
    std::vector<std::function<std::string()>> parts;

private:
    void draw();
    void put(const std::string& s) const;
    int rows() const;
    int cols() const;
    // What gives the whole screen back and clears the panel's row.
    std::string give_back() const;

    Machine& m_;
    const Max7219& display_;
    const StatusLed& led_;
    int fd_;
    Style style_;
    bool dirty_ = true;
    Time changed_at_ = 0;
    bool open_ = false;
    int rows_ = 0;
    int cols_ = 0;
    uint64_t last_draw_ns_ = 0;
    uint64_t last_size_check_ns_ = 0;
    std::string last_;
};

}  // namespace sim

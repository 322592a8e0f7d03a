// A small test program (not a deliverable): clears the system flag and loops
// without refreshing a watchdog, so that the controller resets for good.
#include "lib/core/pio.h"
#include "lib/core/watchdog.h"

int main(int, char**) {
    SysFlagOff();
    for (;;) (void)GetPio(19);
}

// The board DIO state of this test program; the tests set the masks each board uses.
#include "lib/boards/dio/Q242.h"

Q242_BOARD_STATE(0x07, 0x07);

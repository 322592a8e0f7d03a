kelm_add_program(ledtick SOURCES ${KELM_DIR}/ledtick.cpp MACHINE "clock=40" LIBS kelm_core
                 ABOUT "blinks the LED from the tick hook until q" KEYS "time-limit key-delay")

kelm_add_program(LED SOURCES ${KELM_DIR}/LED.cpp MACHINE "clock=40" LIBS kelm_core
                 ABOUT "blinks the LED until q (runs on after piped keys)" KEYS "time-limit key-delay")

kelm_add_program(ledcount SOURCES ${KELM_DIR}/ledcount.cpp MACHINE "clock=40" LIBS kelm_core
                 ABOUT "counts on the LED and the five-digit display until q" KEYS "panel time-limit key-delay")

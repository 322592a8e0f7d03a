kelm_add_program(ledtick SOURCES ${KELM_DIR}/ledtick.cpp MACHINE "clock=40" LIBS kelm_core)

kelm_add_program(ledcount SOURCES ${KELM_DIR}/ledcount.cpp MACHINE "clock=40" LIBS kelm_core)

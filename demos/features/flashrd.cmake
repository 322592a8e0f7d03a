kelm_add_program(flashrd SOURCES ${KELM_DIR}/flashrd.cpp MACHINE "clock=40" LIBS kelm_core
                 ABOUT "shows flash segment 0x9000" KEYS "flash state")

kelm_add_program(flashwr SOURCES ${KELM_DIR}/flashwr.cpp MACHINE "clock=40" LIBS kelm_storage kelm_core
                 ABOUT "writes a ramp of values into flash segment 0x9000" KEYS "flash flash-protect state")

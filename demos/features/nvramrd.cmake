kelm_add_program(nvramrd SOURCES ${KELM_DIR}/nvramrd.cpp MACHINE "clock=40" LIBS kelm_storage kelm_core
                 ABOUT "shows the 31 bytes of the clock chip RAM" KEYS "state")

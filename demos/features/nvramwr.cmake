kelm_add_program(nvramwr SOURCES ${KELM_DIR}/nvramwr.cpp MACHINE "clock=40" LIBS kelm_storage kelm_core
                 ABOUT "writes a ramp of values into the clock chip RAM" KEYS "state")

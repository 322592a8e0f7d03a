kelm_add_program(Q612DEMO SOURCES ${KELM_DIR}/Q612DEMO.cpp MACHINE "board=q612" LIBS kelm_analog kelm_dio kelm_core
                 ABOUT "Q612 analog board: calibration, current inputs, DI and DO lines")

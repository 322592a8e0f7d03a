kelm_add_program(Q725DEMO SOURCES ${KELM_DIR}/Q725DEMO.cpp MACHINE "board=q725" LIBS kelm_analog kelm_dio kelm_core
                 ABOUT "Q725 analog board: calibration, both inputs and outputs, DI and DO")

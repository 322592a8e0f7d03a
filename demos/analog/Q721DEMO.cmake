kelm_add_program(Q721DEMO SOURCES ${KELM_DIR}/Q721DEMO.cpp MACHINE "board=q721" LIBS kelm_analog kelm_dio kelm_core
                 ABOUT "Q721 analog board: calibration, A/D, D/A, DI and DO lines")

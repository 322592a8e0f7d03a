kelm_add_program(Q722DEMO SOURCES ${KELM_DIR}/Q722DEMO.cpp MACHINE "board=q722" LIBS kelm_analog kelm_dio kelm_core
                 ABOUT "Q722 analog board: calibration, A/D, D/A, DI and DO lines")

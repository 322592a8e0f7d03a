kelm_add_program(Q723DEMO SOURCES ${KELM_DIR}/Q723DEMO.cpp MACHINE "board=q723" LIBS kelm_analog kelm_dio kelm_core
                 ABOUT "Q723 analog board: calibration, A/D, D/A, DI and DO lines")

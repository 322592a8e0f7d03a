kelm_add_program(Q724DEMO SOURCES ${KELM_DIR}/Q724DEMO.cpp MACHINE "board=q724" LIBS kelm_analog kelm_dio kelm_core
                 ABOUT "Q724 analog board: calibration, the four inputs and the DO lines")

kelm_add_program(Q611DEMO SOURCES ${KELM_DIR}/Q611DEMO.cpp MACHINE "board=q611" LIBS kelm_analog kelm_core
                 ABOUT "Q611 analog board: calibration and the eight 0..20 mA inputs")

kelm_add_program(Q405DEMO SOURCES ${KELM_DIR}/Q405DEMO.cpp MACHINE "board=q405" LIBS kelm_core kelm_dio
                 ABOUT "Q405 board menu: four inputs and six relays")

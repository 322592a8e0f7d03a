kelm_add_program(Q401DEMO SOURCES ${KELM_DIR}/Q401DEMO.cpp MACHINE "board=q401" LIBS kelm_core kelm_dio
                 ABOUT "Q401 DIO board menu: six inputs and seven outputs")

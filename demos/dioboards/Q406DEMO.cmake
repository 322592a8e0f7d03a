kelm_add_program(Q406DEMO SOURCES ${KELM_DIR}/Q406DEMO.cpp MACHINE "board=q406" LIBS kelm_core kelm_dio
                 ABOUT "Q406 DIO board menu: seven inputs and seven outputs")

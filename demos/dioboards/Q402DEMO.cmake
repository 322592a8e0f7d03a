kelm_add_program(Q402DEMO SOURCES ${KELM_DIR}/Q402DEMO.cpp MACHINE "board=q402" LIBS kelm_core kelm_dio
                 ABOUT "Q402 relay board menu: seven relays")

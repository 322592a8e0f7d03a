kelm_add_program(Q404DEMO SOURCES ${KELM_DIR}/Q404DEMO.cpp MACHINE "board=q404" LIBS kelm_core kelm_dio
                 ABOUT "Q404 DO board menu: thirteen outputs on a 16-bit port")

kelm_add_program(Q403DEMO SOURCES ${KELM_DIR}/Q403DEMO.cpp MACHINE "board=q403" LIBS kelm_core kelm_dio
                 ABOUT "Q403 DI board menu: fourteen inputs on a 16-bit port")

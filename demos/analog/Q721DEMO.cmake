kelm_add_program(Q721DEMO SOURCES ${KELM_DIR}/Q721DEMO.cpp MACHINE "board=q721" LIBS kelm_analog kelm_dio kelm_core)

kelm_add_program(Q237DEMO SOURCES ${KELM_DIR}/Q237DEMO.cpp MACHINE "board=q237,com3=loopback,dio-loop=on"
                 LIBS kelm_core kelm_serial kelm_dio
                 ABOUT "Q237 serial board: COM3, DI and DO lines, board EEPROM" KEYS "com3 com3-uart state")

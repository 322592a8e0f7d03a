# The Q237 demo's source with the Q238 title.
kelm_add_program(Q238DEMO SOURCES ${KELM_DIR}/Q237DEMO.cpp MACHINE "board=q238,com3=loopback,dio-loop=on"
                 LIBS kelm_core kelm_serial kelm_dio DEFINES KELM_Q238
                 ABOUT "Q238 serial board: COM3, DI and DO lines, board EEPROM" KEYS "com3 com3-uart state")

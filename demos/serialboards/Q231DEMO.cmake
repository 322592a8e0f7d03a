# COM3 with a loopback plug (TX to RX, RTS to CTS).
kelm_add_program(Q231DEMO SOURCES ${KELM_DIR}/Q231DEMO.cpp MACHINE "com3=loopback" LIBS kelm_core kelm_serial
                 ABOUT "Q231 serial board: COM3 loopback and modem lines" KEYS "com3 com3-uart")

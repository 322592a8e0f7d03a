# COM3 and COM4 with loopback plugs (TX to RX, RTS to CTS, DTR to DSR).
kelm_add_program(Q232DEMO SOURCES ${KELM_DIR}/Q232DEMO.cpp MACHINE "com3=loopback,com4=loopback"
                 LIBS kelm_core kelm_serial
                 ABOUT "Q232 serial board: COM3 and COM4 loopback and modem lines" KEYS "com3 com4 com3-uart com4-uart")

# COM3, COM4 and COM5 with loopback plugs (TX to RX, RTS to CTS).
kelm_add_program(Q233DEMO SOURCES ${KELM_DIR}/Q233DEMO.cpp MACHINE "com3=loopback,com4=loopback,com5=loopback"
                 LIBS kelm_core kelm_serial
                 ABOUT "Q233 serial board: COM3 to COM5 loopback and modem lines" KEYS "com3 com4 com5 com3-uart com4-uart com5-uart")

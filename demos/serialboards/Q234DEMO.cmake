# COM3 to COM8 with loopback plugs.
kelm_add_program(Q234DEMO SOURCES ${KELM_DIR}/Q234DEMO.cpp
                 MACHINE "com3=loopback,com4=loopback,com5=loopback,com6=loopback,com7=loopback,com8=loopback"
                 LIBS kelm_core kelm_serial
                 ABOUT "Q234 serial board: COM3 to COM8 loopback" KEYS "com3 com4 com5 com6 com7 com8 com3-uart")

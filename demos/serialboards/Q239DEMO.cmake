# The Q239 board: OX16C950 UARTs behind RS-485 transceivers, each port on its own pair.
kelm_add_program(Q239DEMO SOURCES ${KELM_DIR}/Q239DEMO.cpp MACHINE "board=q239" LIBS kelm_core kelm_serial
                 ABOUT "Q239 RS-485 serial board: COM3 to COM5" KEYS "com3 com4 com5")

# The Q242 board and loopback plugs on COM3 to COM6; the board DIO module's 0x0202 build.
kelm_add_program(Q242DEMO SOURCES ${KELM_DIR}/Q242DEMO.cpp
                 MACHINE "board=q242,com3=loopback,com4=loopback,com5=loopback,com6=loopback"
                 LIBS kelm_core kelm_serial kelm_dio_0202
                 ABOUT "Q242 serial board: COM3 to COM6 loopback, DI and DO lines" KEYS "com3 com4 com5 com6")

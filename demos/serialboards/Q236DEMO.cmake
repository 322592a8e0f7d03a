# The Q236 board with its DO-to-DI loopback plug, and a loopback plug on COM3.
kelm_add_program(Q236DEMO SOURCES ${KELM_DIR}/Q236DEMO.cpp MACHINE "board=q236,dio-loop=on,com3=loopback"
                 LIBS kelm_core kelm_serial kelm_dio
                 ABOUT "Q236 serial board: COM3 loopback, DI and DO lines" KEYS "com3 com3-uart")

# The Q235 board with its DO-to-DI loopback plug, and a loopback plug on COM3.
kelm_add_program(Q235DEMO SOURCES ${KELM_DIR}/Q235DEMO.cpp MACHINE "board=q235,dio-loop=on,com3=loopback"
                 LIBS kelm_core kelm_serial kelm_dio
                 ABOUT "Q235 serial board: COM3 loopback, DI and DO lines" KEYS "com3 com3-uart")

# The Q241 board and a loopback plug on COM3.
kelm_add_program(Q241DEMO SOURCES ${KELM_DIR}/Q241DEMO.cpp MACHINE "board=q241,com3=loopback"
                 LIBS kelm_core kelm_serial kelm_dio
                 ABOUT "Q241 serial board: COM3 loopback and eight DO lines" KEYS "com3 com3-uart")

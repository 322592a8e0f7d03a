kelm_add_program(dbgmsg SOURCES ${KELM_DIR}/dbgmsg.cpp MACHINE "clock=40,com2=pty" LIBS kelm_core kelm_serial
                 ABOUT "user dialogue on COM1 with a debug trace on COM2" KEYS "com2 key-delay")

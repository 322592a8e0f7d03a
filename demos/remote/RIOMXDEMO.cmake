kelm_add_program(RIOMXDEMO SOURCES ${KELM_DIR}/RIOMXDEMO.cpp MACHINE "clock=40,com2=module:dio" LIBS kelm_core kelm_serial kelm_remote
                 ABOUT "writes and reads a remote digital I/O module" KEYS "com2 time-limit")

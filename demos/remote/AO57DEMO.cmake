kelm_add_program(AO57DEMO SOURCES ${KELM_DIR}/AO57DEMO.cpp MACHINE "clock=40,com2=module:ao" LIBS kelm_core kelm_serial kelm_remote
                 ABOUT "drives a remote analog-output module on a serial port" KEYS "com2 time-limit")

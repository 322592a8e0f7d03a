kelm_add_program(com2term SOURCES ${KELM_DIR}/com2term.cpp MACHINE "clock=40,com2=module:ao:9600" LIBS kelm_core kelm_serial kelm_remote
                 ABOUT "line terminal from the console to COM2 for remote modules" KEYS "com2 key-delay time-limit")

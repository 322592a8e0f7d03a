kelm_add_program(modquery SOURCES ${KELM_DIR}/modquery.cpp MACHINE "clock=40,com2=module:ao" LIBS kelm_core kelm_serial kelm_remote
                 ABOUT "asks a remote module on COM2 for its name and ends" KEYS "com2")

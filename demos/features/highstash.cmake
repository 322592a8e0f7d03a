kelm_add_program(highstash SOURCES ${KELM_DIR}/highstash.cpp MACHINE "clock=40" LIBS kelm_core
                 ABOUT "keeps data at the top of memory across a watchdog reset" KEYS "on-reset free")

kelm_add_program(highstash SOURCES ${KELM_DIR}/highstash.cpp MACHINE "clock=40" LIBS kelm_core)

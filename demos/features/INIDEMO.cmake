kelm_add_program(INIDEMO SOURCES ${KELM_DIR}/INIDEMO.cpp MACHINE "clock=40" LIBS kelm_storage kelm_core)

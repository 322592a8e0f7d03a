kelm_add_program(flashwr SOURCES ${KELM_DIR}/flashwr.cpp MACHINE "clock=40" LIBS kelm_storage kelm_core)

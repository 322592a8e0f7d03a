kelm_add_program(resetloop SOURCES ${KELM_DIR}/resetloop.cpp LIBS kelm_core)

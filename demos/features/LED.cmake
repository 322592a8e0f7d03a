kelm_add_program(LED SOURCES ${KELM_DIR}/LED.cpp MACHINE "clock=40" LIBS kelm_core)

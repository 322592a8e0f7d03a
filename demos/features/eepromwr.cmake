kelm_add_program(eepromwr SOURCES ${KELM_DIR}/eepromwr.cpp MACHINE "clock=40" LIBS kelm_storage kelm_core)

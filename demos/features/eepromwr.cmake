kelm_add_program(eepromwr SOURCES ${KELM_DIR}/eepromwr.cpp MACHINE "clock=40" LIBS kelm_storage kelm_core
                 ABOUT "writes a ramp of values into block 1 of the controller EEPROM" KEYS "state")

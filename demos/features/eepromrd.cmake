kelm_add_program(eepromrd SOURCES ${KELM_DIR}/eepromrd.cpp MACHINE "clock=40" LIBS kelm_storage kelm_core
                 ABOUT "shows block 1 of the controller EEPROM" KEYS "state")

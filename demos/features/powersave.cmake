kelm_add_program(powersave SOURCES ${KELM_DIR}/powersave.cpp MACHINE "clock=40" LIBS kelm_core kelm_serial)

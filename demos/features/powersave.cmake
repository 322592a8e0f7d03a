kelm_add_program(powersave SOURCES ${KELM_DIR}/powersave.cpp MACHINE "clock=40" LIBS kelm_core kelm_serial
                 ABOUT "power-save mode while the far end drops COM1 CTS" KEYS "com1-cts on-reset")

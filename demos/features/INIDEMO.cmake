kelm_add_program(INIDEMO SOURCES ${KELM_DIR}/INIDEMO.cpp MACHINE "clock=40" LIBS kelm_storage kelm_core
                 ABOUT "reads four keys of config_2.ini on flash disk A (*Key=value)" KEYS "flash state")

kelm_add_program(filedemo SOURCES ${KELM_DIR}/filedemo.cpp MACHINE "clock=40" LIBS kelm_storage kelm_core
                 ABOUT "writes test1.txt of 100 lines to flash disk A" KEYS "flash state")

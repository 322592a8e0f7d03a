kelm_add_program(echo SOURCES ${KELM_DIR}/echo.cpp MACHINE "clock=40" LIBS kelm_sim)

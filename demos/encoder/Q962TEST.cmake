kelm_add_program(Q962TEST SOURCES ${KELM_DIR}/Q962TEST.cpp MACHINE "board=q962" LIBS kelm_core_old kelm_encoder_old)

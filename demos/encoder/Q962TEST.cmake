kelm_add_program(Q962TEST SOURCES ${KELM_DIR}/Q962TEST.cpp MACHINE "board=q962" LIBS kelm_core_old kelm_encoder_old
                 ABOUT "Q962 test of the counting modes and XOR bits read back")

kelm_add_program(Q961TEST SOURCES ${KELM_DIR}/Q961TEST.cpp MACHINE "board=q961" LIBS kelm_core_old kelm_encoder_old
                 ABOUT "Q961 test of the counting modes and XOR bits read back")

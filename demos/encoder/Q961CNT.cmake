kelm_add_program(Q961CNT SOURCES ${KELM_DIR}/Q961CNT.cpp MACHINE "board=q961" LIBS kelm_core_old kelm_encoder_old
                 ABOUT "Q961 counts of both axes, shown until a key (older driver)")

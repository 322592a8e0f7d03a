kelm_add_program(Q962CNT SOURCES ${KELM_DIR}/Q962CNT.cpp MACHINE "board=q962" LIBS kelm_core_old kelm_encoder_old
                 ABOUT "Q962 counts of the three axes, shown until a key (older driver)")

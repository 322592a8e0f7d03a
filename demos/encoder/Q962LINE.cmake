kelm_add_program(Q962LINE SOURCES ${KELM_DIR}/Q962LINE.cpp MACHINE "board=q962" LIBS kelm_core_old kelm_encoder_old
                 ABOUT "Q962 line states of the three axes, shown until a key")

kelm_add_program(Q961LINE SOURCES ${KELM_DIR}/Q961LINE.cpp MACHINE "board=q961" LIBS kelm_core_old kelm_encoder_old
                 ABOUT "Q961 line states of both axes, shown until a key")

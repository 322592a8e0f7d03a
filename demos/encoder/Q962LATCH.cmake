kelm_add_program(Q962LATCH SOURCES
  ${KELM_DIR}/Q962LATCH.cpp ${KELM_DIR}/Q962LATISR.cpp
  MACHINE "board=q962" LIBS kelm_core_old kelm_encoder_old
                 ABOUT "Q962 running counts beside counts latched by interrupt handlers")

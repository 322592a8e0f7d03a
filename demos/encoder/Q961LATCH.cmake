kelm_add_program(Q961LATCH SOURCES
  ${KELM_DIR}/Q961LATCH.cpp ${KELM_DIR}/Q961LATISR.cpp
  MACHINE "board=q961" LIBS kelm_core_old kelm_encoder_old
                 ABOUT "Q961 running counts beside counts latched by interrupt handlers")

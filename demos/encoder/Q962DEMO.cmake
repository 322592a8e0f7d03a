kelm_add_program(Q962DEMO SOURCES ${KELM_DIR}/Q962DEMO.cpp MACHINE "board=q962" LIBS kelm_core kelm_encoder
                 ABOUT "Q962 encoder driver menu: modes, counts, presets, index latch")

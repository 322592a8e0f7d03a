kelm_add_program(Q961DEMO SOURCES ${KELM_DIR}/Q961DEMO.cpp MACHINE "board=q961" LIBS kelm_core kelm_encoder
                 ABOUT "Q961 encoder driver menu: modes, counts, presets, index latch")

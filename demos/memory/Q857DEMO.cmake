kelm_add_program(Q857DEMO SOURCES ${KELM_DIR}/Q857DEMO.cpp MACHINE "board=q857" LIBS kelm_core kelm_memory
                 ABOUT "Q857 battery SRAM board menu (128 KB)" KEYS "state")

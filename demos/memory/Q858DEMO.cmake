# The Q857DEMO source for the 512 KB board, with the SRAM module of highest block 4095.
kelm_add_program(Q858DEMO SOURCES ${KELM_DIR}/Q857DEMO.cpp MACHINE "board=q858" LIBS kelm_core kelm_memory_q858
                 DEFINES Q858_BOARD
                 ABOUT "Q858 battery SRAM board menu (512 KB)" KEYS "state")

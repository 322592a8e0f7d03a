# The same shell as Q850DEMO; the board model comes from the chip.
kelm_add_program(Q851DEMO SOURCES ${KELM_DIR}/Q850DEMO.cpp MACHINE "board=q851" LIBS kelm_core kelm_memory_demo
                 ABOUT "NAND flash board command shell (8 MB board)" KEYS "state")

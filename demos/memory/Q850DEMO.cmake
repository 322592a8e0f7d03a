kelm_add_program(Q850DEMO SOURCES ${KELM_DIR}/Q850DEMO.cpp MACHINE "board=q850" LIBS kelm_core kelm_memory_demo
                 ABOUT "NAND flash board command shell: dump, fill, erase, test" KEYS "state")

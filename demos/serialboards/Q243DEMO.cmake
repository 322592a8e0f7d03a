# COM3 to COM5 with loopback plugs, and a NAND flash board (4 MB) beside the Q243; the NAND module's full build.
kelm_add_program(Q243DEMO SOURCES ${KELM_DIR}/Q243DEMO.cpp MACHINE "board=q850,com3=loopback,com4=loopback,com5=loopback"
                 LIBS kelm_core kelm_serial kelm_memory
                 ABOUT "Q243 serial board COM3 to COM5, and a NAND flash board" KEYS "com3 com4 com5 state")

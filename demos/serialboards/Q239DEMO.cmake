# The Q239 board: OX16C950 UARTs behind RS-485 transceivers, each port on its own pair.
kelm_add_program(Q239DEMO SOURCES ${KELM_DIR}/Q239DEMO.cpp MACHINE "board=q239" LIBS kelm_core kelm_serial)

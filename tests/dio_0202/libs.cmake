# The board DIO module's 0x0202 build alone: its names are those of kelm_dio.
set(area_libs kelm_core kelm_dio_0202)

set(area_libs kelm_core kelm_serial)

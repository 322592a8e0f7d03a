set(area_libs)

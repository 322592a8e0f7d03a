# The older core build alone: its names clash with those of kelm_core.
set(area_libs kelm_core_old)

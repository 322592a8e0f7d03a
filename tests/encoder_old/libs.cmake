# The older encoder driver and the older core: their names clash with the newer builds'.
set(area_libs kelm_encoder_old kelm_core_old)

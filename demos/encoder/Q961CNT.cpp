// The Q961 build of Q962CNT: the same program text for two axes.
#define KELM_Q961
#include "demos/encoder/Q962CNT.cpp"

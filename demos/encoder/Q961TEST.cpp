// The Q961 build of Q962TEST: the same program text for two axes.
#define KELM_Q961
#include "demos/encoder/Q962TEST.cpp"

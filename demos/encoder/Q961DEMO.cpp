// The Q961 build of the encoder menu demo: the Q962DEMO program text for two axes.
#define KELM_Q961
#include "demos/encoder/Q962DEMO.cpp"

// What the launcher shows a user about the machine keys and a program.
#pragma once

#include <cstdio>

namespace sim {

// Every key with what it takes, its default and what it does (`./kelm keys`).
void print_keys(FILE* f);
// One program (`./kelm run NAME --help`): what it is, its default machine and
// the keys that matter for it: those of its board's parts, then the ones it
// names itself (a space-separated list).
void print_program_help(FILE* f, const char* name, const char* about, const char* machine, const char* keys);

}  // namespace sim

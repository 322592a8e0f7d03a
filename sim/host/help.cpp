#include "sim/host/help.h"

#include <sstream>
#include <string>
#include <vector>

#include "sim/boards/expansion_board.h"
#include "sim/host/machine_desc.h"

namespace sim {

namespace {
// The default is what the run gets without the option: the program's own
// machine where it sets the key, else the kit's.
void print_key(FILE* f, const KeyDef& k, const MachineDesc* own = nullptr) {
    std::string def = own && own->has(k.name) ? own->get(k.name) : k.def;
    std::fprintf(f, "  --%s %s  (default: %s)\n      %s\n", k.name, k.values, def.c_str(), k.help);
}
}  // namespace

void print_keys(FILE* f) {
    for (const KeyDef& k : machine_keys()) print_key(f, k);
}

void print_program_help(FILE* f, const char* name, const char* about, const char* machine, const char* keys) {
    MachineDesc desc;
    std::string err;
    desc.apply(machine, &err);
    std::fprintf(f, "%s%s%s\n", name, *about ? ": " : "", about);
    std::fprintf(f, "default machine: %s\n", *machine ? machine : "(the standard controller)");
    if (const BoardDef* b = find_board(desc.get("board", "none").c_str()); b && b->attach)
        std::fprintf(f, "  board %s: %s\n", b->name, b->help);

    std::vector<const KeyDef*> shown;
    auto add = [&](const KeyDef* k) {
        for (const KeyDef* s : shown)
            if (s == k) return;
        shown.push_back(k);
    };
    // The UART ports are there on most machines: a program names those it uses.
    for (const KeyDef& k : machine_keys()) {
        std::string n = k.name;
        bool uart_port = n.size() == 4 && n.compare(0, 3, "com") == 0;
        if (k.needs && !uart_port && k.needs(desc, k.name).empty()) add(&k);
    }
    std::istringstream named(keys);
    for (std::string n; named >> n;)
        if (const KeyDef* k = find_key(n)) add(k);
    if (shown.empty()) {
        std::fprintf(f, "machine keys: those of every program (./kelm keys)\n");
        return;
    }
    std::fprintf(f, "machine keys that matter for it (./kelm keys lists every one):\n");
    for (const KeyDef* k : shown) print_key(f, *k, &desc);
}

}  // namespace sim

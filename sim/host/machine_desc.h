// The machine description: key=value settings, separated by commas or
// spaces, from a program's compiled-in default, then KELM_MACHINE, then the
// launcher's options. Every key is declared in one table, with its check.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace sim {

struct KeyDef {
    const char* name;
    const char* values;  // what it takes, for messages and `kelm list`
    const char* help;
    bool (*check)(const std::string& value);
};

const std::vector<KeyDef>& machine_keys();

class MachineDesc {
public:
    // Applies settings; on a bad one returns false with a message naming it.
    bool apply(const std::string& text, std::string* error);
    bool has(const std::string& key) const { return values_.count(key) != 0; }
    std::string get(const std::string& key, const std::string& def = {}) const;
    int64_t get_int(const std::string& key, int64_t def) const;
    bool get_bool(const std::string& key, bool def) const;
    void set(const std::string& key, const std::string& value) { values_[key] = value; }
    std::string text() const;  // normalised form, for `kelm list`

private:
    std::map<std::string, std::string> values_;
};

// Number in C notation (decimal, 0x hex).
bool parse_number(const std::string& s, int64_t* out);

}  // namespace sim

// The machine description: key=value settings, separated by commas or
// spaces, from a program's compiled-in default, then KELM_MACHINE; then the
// launcher's options, one setting a line, each value whole. Every key is
// declared in one table, with its check.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace sim {

class MachineDesc;

struct KeyDef {
    const char* name;
    const char* values;  // what it takes, for messages and `kelm keys`
    const char* help;
    bool (*check)(const std::string& value);
    const char* def;  // what the machine does without the key
    // For a key that sets a part the machine may lack: why this machine has
    // none (empty when it has one).
    std::string (*needs)(const MachineDesc& desc, const std::string& key) = nullptr;
};

const std::vector<KeyDef>& machine_keys();
const KeyDef* find_key(const std::string& name);

// Where a setting came from; a later source overrides an earlier one.
enum class Source { Default, Environment, Options };

class MachineDesc {
public:
    // Applies settings (key=value, separated by commas or spaces); on a bad
    // one, or a key given twice, returns false with a message naming it.
    bool apply(const std::string& text, std::string* error, Source from = Source::Default);
    // The launcher's options: key=value on each line, the value all the rest
    // of its line, so that no comma or space in it makes a second setting.
    bool apply_lines(const std::string& text, std::string* error, Source from = Source::Options);
    bool has(const std::string& key) const { return values_.count(key) != 0; }
    // Where a key's value came from (Default for a key not given).
    Source from(const std::string& key) const {
        auto it = values_.find(key);
        return it == values_.end() ? Source::Default : it->second.from;
    }
    std::string get(const std::string& key, const std::string& def = {}) const;
    int64_t get_int(const std::string& key, int64_t def) const;
    bool get_bool(const std::string& key, bool def) const;
    void set(const std::string& key, const std::string& value) { values_[key] = {value, Source::Default}; }
    std::string text() const;  // normalised form, for `kelm list`

    struct Unfit {
        std::string key, value;
        Source from;
        std::string reason;
    };
    // The settings that a user gave for parts this machine does not have.
    std::vector<Unfit> unfit() const;

private:
    bool apply_item(const std::string& item, std::map<std::string, int>* seen, std::string* error, Source from);
    struct Value {
        std::string text;
        Source from;
    };
    std::map<std::string, Value> values_;
};

// The description of a run: the compiled-in default, KELM_MACHINE, then the
// launcher's options (one a line, see apply_lines; null: none), then the
// launcher's state folder (KELM_STATE: a path of any characters, which a
// setting could not carry). Settings for parts the machine lacks are refused
// from the options and only warned about (on standard error, after `who: `;
// null: not at all) from the environment, which every program shares.
// Returns false with the message on a refused setting.
bool load_machine(MachineDesc* desc, const char* defaults, const char* options, const char* who, std::string* error);
// The same check alone, for settings applied after load_machine.
bool check_parts(const MachineDesc& desc, const char* who, std::string* error);

// Text for a message, its control bytes shown as \xHH: a refused value may
// hold any byte, and none of them reaches the user's terminal as it is.
std::string shown(const std::string& text);

// An integer setting: decimal, or hexadecimal after 0x; an optional sign.
bool parse_number(const std::string& s, int64_t* out);
// Seconds with an optional fraction ("0.5"), as picoseconds; at most 10^7 s.
bool parse_seconds(const std::string& s, uint64_t* ps);

}  // namespace sim

// Reads four keys of the configuration file "config_2.ini" on flash disk A.
#include <cstdint>
#include <cstdio>

#include "lib/core/console.h"
#include "lib/storage/config.h"

namespace {
FarPtr ini;
}

int main(int, char**) {
    char buffer[40];
    ini = GetFileInfoByName(0, "config_2.ini");
    // One 32-bit variable for both numbers: a Hex_Value that is not
    // hexadecimal shows what it held before.
    long value = GetIniLong(ini, "Baudrate", 9600);
    Print("Baudrate=%ld\n\r", value);
    if (GetIniString(ini, "ID", buffer, "Error") > 0) Print("ID=%s\n\r", buffer);
    float pi = GetIniFloat(ini, "pi", 1.23f);
    Print("pi=%f\n\r", double(pi));
    if (GetIniString(ini, "Hex_Value", buffer, "FFFF") > 0) {
        unsigned long hex = static_cast<unsigned long>(value);
        if (std::sscanf(buffer, "%lx", &hex) == 1) value = long(hex);
        Print("Hex_Value=%lx(Hex)\n\r", static_cast<unsigned long>(value) & 0xFFFFFFFFul);
    }
    return 0;
}

/*
 * Gathers the addresses of the modules' reset functions in a table and calls those the linker
 * resolved, in table order. A new module needs both a weak declaration and a table entry.
 */
#include "tests/support/library_reset.h"

// Weak references: a binary resets the modules it links and needs none of the others.
#define KELM_MODULE_RESET(fn) extern void fn() __attribute__((weak))
KELM_MODULE_RESET(SystemResetModuleData);
KELM_MODULE_RESET(ConsoleResetModuleData);
KELM_MODULE_RESET(UserTimerResetModuleData);
KELM_MODULE_RESET(Com12ResetModuleData);
KELM_MODULE_RESET(ComDmaResetModuleData);
KELM_MODULE_RESET(Com38ResetModuleData);
KELM_MODULE_RESET(UartDetectResetModuleData);
KELM_MODULE_RESET(FlashResetModuleData);
KELM_MODULE_RESET(DiskResetModuleData);
KELM_MODULE_RESET(Q850_ResetModuleData);
KELM_MODULE_RESET(Q961_ResetModuleData);
KELM_MODULE_RESET(Q962_ResetModuleData);
#undef KELM_MODULE_RESET

namespace kelm_test {

void reset_library_modules() {
    void (*const resets[])() = {
        SystemResetModuleData, ConsoleResetModuleData, UserTimerResetModuleData,  Com12ResetModuleData,
        ComDmaResetModuleData, Com38ResetModuleData,   UartDetectResetModuleData, FlashResetModuleData,
        DiskResetModuleData,   Q850_ResetModuleData,   Q961_ResetModuleData,      Q962_ResetModuleData,
    };
    // An unresolved weak function has a null address, so a binary without the Q850 code passes
    // over that slot instead of calling address zero.
    for (auto reset : resets)
        if (reset) reset();
}

}  // namespace kelm_test

// Puts every library module that a test binary links back to the state a
// freshly loaded program has, so that no test or benchmark inherits what an
// earlier one on another machine left in the library's globals.
#pragma once

namespace kelm_test {

void reset_library_modules();

}  // namespace kelm_test

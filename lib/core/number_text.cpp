#include "lib/core/number_text.h"

namespace {
bool is_digit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

int FloatTextLength(const char* text, int width) {
    // A character is looked at only once the one before it is known not to end the text.
    auto at = [&](int i) { return width == 0 || i < width ? text[i] : '\0'; };
    int n = 0, digits = 0;
    if (at(n) == '+' || at(n) == '-') ++n;
    for (; is_digit(at(n)); ++digits) ++n;
    if (at(n) == '.') {
        ++n;
        for (; is_digit(at(n)); ++digits) ++n;
    }
    if (digits == 0) return 0;
    if (at(n) == 'e' || at(n) == 'E') {
        int e = n + 1;
        if (at(e) == '+' || at(e) == '-') ++e;
        if (is_digit(at(e))) {
            n = e;
            while (is_digit(at(n))) ++n;
        }
    }
    return n;
}

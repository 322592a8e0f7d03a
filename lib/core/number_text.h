// The text of a number as the controller's C library reads it, for the
// kit's own readers of numbers (the console's formatted input, the analog
// boards' calibration fields).
#pragma once

// How many characters at the start of `text` make a floating-point number:
// sign, digits, point and digits, then an exponent only where a digit follows
// its e. Nothing else is a number (no "inf", "nan" or hexadecimal): 0 when no
// digit comes. A nonzero `width` looks at that many characters at the most.
int FloatTextLength(const char* text, int width);

// The controller's LED (lit while its pin is low) and the five-digit
// seven-segment display behind a MAX7219 driver: DIN on PIO5, LOAD on PIO6,
// CLK on the shared clock line PIO26. Digits are raw segment patterns
// (bit 7 decimal point, bits 6..0 segments A..G).
#pragma once

#include <cstdint>

extern const uint8_t ShowData[19];  // patterns of 0..9, A, b, C, d, E, F, blank, minus, dot

void LedOn();
void LedOff();

void WRITE_TO_7219(uint8_t reg, uint8_t data);
void Init5DigitLed();
void SHOW5DIGITLED(int position, int value);
void SHOW5DIGITLEDWITHDOT(int position, int value);
void Set5DigitLedIntensity(int level);
void Show5DigitLedRaw(int position, int pattern);

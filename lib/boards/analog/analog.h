// What the analog board drivers share: the calibration fields of block 7 of
// the board EEPROM with their default rule, the 12-bit serial A/D converter
// on PIO9 (select), PIO4 (clock) and PIO14 (data), the D/A code of a value,
// and the single serial D/A converter on PIO4 and PIO14.
#pragma once

#include <cstdint>

// Field readers: one 8-character field of block 7; 10.0 when it is not accepted.
float Analog_ReadGainField(int16_t address, bool zero_is_invalid);
float Analog_ReadOffsetField(int16_t address);

// The default rule: a value of 10.0 or more (10.0 marks a rejected field) is
// replaced by the default and its bit is added to *flags.
float Analog_CheckValue(float value, float def, uint16_t bit, uint16_t* flags);

// The nominal gains as their exact single-precision patterns.
float Analog_Gain20();  // 20/4095
float Analog_Gain10();  // 10/4095

// Waits the settle time when the multiplexer moved to another channel.
void Analog_Settle(int16_t channel, int16_t settle_ms, int16_t* last_channel);

// One conversion: select, three lead clocks, twelve bits (each sampled
// before its clock), deselect. data_input first makes PIO14 an input again.
uint16_t Analog_Convert(bool data_input);

// raw * gain + offset, at double precision, as a float.
float Analog_Scale(int16_t raw, float gain, float offset);

// (value - offset) / gain + 0.5, truncated, limited to 0..4095.
uint16_t Analog_DaCode(float value, float gain, float offset);

// The single D/A converter: PIO14 output, PIO4 low, chip select low, twelve
// bits on PIO4's rising edges, chip select high.
void Analog_WriteSerialDa(uint16_t code, void (*select)(), void (*deselect)());

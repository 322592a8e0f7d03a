// The processor's 32 PIO pins and the shared serial clock line PIO26.
// Every register change is a read-modify-write with interrupts disabled, so
// foreground code and interrupt handlers never lose each other's bits.
#pragma once

#include <cstdint>

// The controller's pin numbers.
extern uint16_t Pio_HighRam;
extern uint16_t LedPin;
extern uint16_t TimerOout0Pin;
extern uint16_t TimerIn0Pin;
extern uint16_t TimerOout1Pin;
extern uint16_t TimerIn1Pin;
extern uint16_t PIO4Pin;
extern uint16_t PIO9Pin;
extern uint16_t PIO14Pin;

// mode 0 output, 1 input with pull-up, 2 input without pull, 3 the pin's peripheral function
void SetPioDir(int pin, int mode);
void SetPio(int pin, int value);
void TogglePio(int pin);
void SetPioHighLow(int pin);
void SetPioLowHigh(int pin);
uint16_t GetPio(int pin);  // the pin's bit in place, not 0/1

void ClockHigh();
void ClockLow();
void ClockHighLow();
void ClockHighLow_1();

// Fixed-pin wrappers of the analog and SRAM board drivers.
void SetPioDir_14(int mode);
void SetPioHigh_14();
void SetPioLow_14();
uint16_t GetPio_14();
void SetPioDir_4(int mode);
void SetPioHigh_4();
void SetPioLow_4();
uint16_t GetPio_4();
void SetPioDir_9(int mode);
void SetPioHigh_9();
void SetPioLow_9();
uint16_t GetPio_9();
void SetPioDir_11(int mode);
void SetPioHigh_11();
void SetPioLow_11();
uint16_t GetPio_11();
void SetPioDir_1(int mode);
void SetPioHigh_1();
void SetPioLow_1();
uint16_t GetPio_1();
void SetPioDir_10(int mode);
void SetPioHigh_10();
void SetPioLow_10();
uint16_t GetPio_10();

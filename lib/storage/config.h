// Configuration files on a flash disk: plain text with entries of the form
// *key=value anywhere in it, read in place. Keys match whatever their case;
// the first entry of a key wins; a value is one word.
#pragma once

#include <cstdint>

#include "hal/hal.h"

// The header of the last live file whose name starts with the given name
// (case-insensitive); null when there is none.
FarPtr GetFileInfoByName(int16_t disk, const char* name);
// The position just behind the n-th occurrence of c at or after start; 0 when there are fewer.
uint32_t FindCharInFile(FarPtr header, char c, uint32_t start, uint16_t n);
int32_t GetIniLong(FarPtr header, const char* key, int32_t def);
float GetIniFloat(FarPtr header, const char* key, float def);
// Copies the value word (at most 19 characters) or the default; result: its length.
int16_t GetIniString(FarPtr header, const char* key, char* dest, const char* def);

// Small text helpers shared by the node loader and the lookups.
#pragma once

// Decimal text of n (0..99999) without leading zeros, in a static buffer that the next call
// overwrites.
const char* itostr(int n);

// Copies src to dst up to and including its zero byte, a..z turned into A..Z and every other
// byte unchanged. dst must have room for the whole text.
void upstring(const char* src, char* dst);

// Byte order of two zero-terminated texts, unsigned, a prefix first.
int compare_text(const char* a, const char* b);

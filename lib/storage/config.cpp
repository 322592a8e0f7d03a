#include "lib/storage/config.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lib/storage/filesys.h"

namespace {
constexpr int kWord = 19;    // characters of an entry word or a value word
constexpr int kKey = 64;     // the caller's key, lower-cased in a copy
constexpr int kNumber = 40;  // the text a number is read from

struct FileView {
    uint32_t size = 0;
    uint16_t off = 0, seg = 0;
};

FileView view(FarPtr h) {
    FileView v;
    v.size = hal_peekd(h + kHeaderSizeAt);
    v.off = hal_peekw(h + kHeaderDataOffsetAt);
    v.seg = hal_peekw(h + kHeaderDataSegmentAt);
    // Data are addressed as segment:(offset + p) in 16 bits; nothing past the
    // segment's end can be read that way.
    uint32_t readable = 0x10000u - v.off;
    if (v.size > readable) v.size = readable;
    return v;
}

uint8_t byte_at(const FileView& v, uint32_t p) { return hal_peekb(MK_FP(v.seg, uint16_t(v.off + p))); }

bool white(uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

// A word as "%s" reads it, from position p, bounded by the data's end.
int read_word(const FileView& v, uint32_t p, char* out, int max) {
    while (p < v.size && white(byte_at(v, p))) ++p;
    int n = 0;
    while (p < v.size && n < max && !white(byte_at(v, p))) out[n++] = char(byte_at(v, p++));
    out[n] = 0;
    return n;
}

// The value position of the first entry of key, or 0.
uint32_t find_value(FarPtr h, const char* key_in) {
    if (h.is_null() || !key_in) return 0;
    size_t len = std::strlen(key_in);
    if (len > size_t(kKey)) return 0;  // longer than any entry word
    char key[kKey + 1];
    for (size_t i = 0; i <= len; ++i) key[i] = lower(key_in[i]);
    FileView v = view(h);
    uint32_t pos = 0;
    while (pos < v.size) {
        pos = FindCharInFile(h, '*', pos, 1);
        if (pos == 0) return 0;
        char word[kWord + 1];
        int n = read_word(v, pos, word, kWord);
        for (int i = 0; i < n; ++i) word[i] = lower(word[i]);
        // Cut at the first equals sign that is not the word's last character.
        for (int i = 0; i + 1 < n; ++i)
            if (word[i] == '=') {
                word[i] = 0;
                break;
            }
        if (std::strcmp(word, key) != 0) continue;
        return FindCharInFile(h, '=', pos, 1);
    }
    return 0;
}
}  // namespace

FarPtr GetFileInfoByName(int16_t disk, const char* name) {
    if (!name) return FarPtr();
    size_t n = std::strlen(name);
    if (n == 0) return FarPtr();
    if (DiskSelect(disk) == 0) return FarPtr();
    uint16_t end = DiskEndSeg(disk);
    FarPtr result;
    while (hal_peekw(DiskCursor) == kFileMagic) {
        // A header whose size would carry the walk past the disk is one whose
        // close the power cut short: the chain ends there.
        FarPtr next;
        if (!DiskChainNext(DiskCursor, end, &next)) break;
        // So is a data address that is not the header's own (its close was cut
        // before the address was in): that file is not taken for the older copy.
        FarPtr data = FarPtrAdd(DiskCursor, kHeaderBytes);
        bool whole = hal_peekw(DiskCursor + kHeaderDataOffsetAt) == data.off &&
                     hal_peekw(DiskCursor + kHeaderDataSegmentAt) == data.seg;
        if (whole && hal_peekw(DiskCursor + kHeaderStatusAt) != kFileDeleted && n <= sizeof(FlashFileHeader::name)) {
            bool same = true;
            for (size_t i = 0; i < n && same; ++i) {
                int a = std::toupper(static_cast<unsigned char>(name[i]));
                int b = std::toupper(hal_peekb(DiskCursor + int32_t(kHeaderNameAt + i)));
                same = a == b;
            }
            if (same) result = DiskCursor;
        }
        DiskCursor = next;
        if (DiskCursor.seg >= end) break;
    }
    return result;
}

uint32_t FindCharInFile(FarPtr header, char c, uint32_t start, uint16_t n) {
    if (header.is_null()) return 0;
    FileView v = view(header);
    if (v.size < 2) return 0;
    uint16_t k = 1;
    for (uint32_t p = start; p < v.size - 1; ++p) {
        if (byte_at(v, p) != uint8_t(c)) continue;
        if (k == n) return p + 1;
        ++k;
    }
    return 0;
}

int32_t GetIniLong(FarPtr header, const char* key, int32_t def) {
    uint32_t pos = find_value(header, key);
    if (pos == 0) return def;
    char text[kNumber + 1];
    if (read_word(view(header), pos, text, kNumber) == 0) return def;
    char* end = nullptr;
    long long v = std::strtoll(text, &end, 10);
    if (end == text) return def;  // not a number
    if (v > INT32_MAX) v = INT32_MAX;
    if (v < INT32_MIN) v = INT32_MIN;
    return int32_t(v);
}

float GetIniFloat(FarPtr header, const char* key, float def) {
    uint32_t pos = find_value(header, key);
    if (pos == 0) return def;
    char text[kNumber + 1];
    if (read_word(view(header), pos, text, kNumber) == 0) return def;
    float f = def;
    if (std::sscanf(text, "%f", &f) != 1) return def;
    return f;
}

int16_t GetIniString(FarPtr header, const char* key, char* dest, const char* def) {
    uint32_t pos = find_value(header, key);
    char word[kWord + 1] = "";
    int n = pos ? read_word(view(header), pos, word, kWord) : 0;
    const char* src = n > 0 ? word : (def ? def : "");
    size_t len = std::strlen(src);
    std::memcpy(dest, src, len + 1);
    return int16_t(len);
}

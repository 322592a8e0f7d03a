// The flash disks of a simulated controller, from the host: list the files
// with sizes, dates and a CRC check, put a host file on a disk, get one back,
// delete all. The controller is built from the machine description (its state
// folder holds the flash and the EEPROM with the disk layout) and the kit's
// own file-system code does the work on it.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "lib/storage/filesys.h"
#include "lib/storage/flash.h"
#include "sim/firmware/os.h"
#include "sim/host/console.h"
#include "sim/host/controller.h"
#include "sim/host/setup_error.h"
#include "sim/host/standard_fds.h"

namespace {

// Help that was asked for goes to standard output, a usage error to standard error.
void usage(FILE* f) {
    std::fprintf(f,
                 "usage: ./kelm disk [--KEY VALUE ...] [--disk A|B] COMMAND\n"
                 "  list                   files with size, date and CRC check, and the free room\n"
                 "  put HOSTFILE [NAME]    append a host file (NAME: 1 to 12 characters of plain ASCII)\n"
                 "  get NAME [HOSTFILE]    copy the last file of that name to the host\n"
                 "  delete-all             clear the disk\n"
                 "Machine keys (--state DIR, --flash CODE, ...) select the controller and its state folder.\n");
}

// One file of the chain. The address is that of the header, with the data kHeaderBytes behind it;
// crc_data is worked out from the flash, while h.crc is what the header stores.
struct Entry {
    FarPtr at;
    FlashFileHeader h;
    bool crc_ok;
    uint16_t crc_data;
};

// What one pass over a disk found. An unfinished end is kept apart from the problems, because the
// next open may be able to wrap it into a deleted file; any entry in problems makes put refuse the
// disk.
struct Walk {
    std::vector<Entry> files;
    std::vector<std::string> problems;
    bool unfinished = false;  // the chain ends at a header whose close was cut short
    FarPtr unfinished_at;
    uint32_t unfinished_size = 0;
};

std::string where(FarPtr p) {
    char b[16];
    std::snprintf(b, sizeof b, "%04X:%04X", p.seg, p.off);
    return b;
}

// The flash lies in the simulated address space, where a host pointer cannot reach, so the header
// is fetched byte by byte through the hal into a struct of the same layout.
FlashFileHeader read_header(FarPtr p) {
    FlashFileHeader h;
    auto* raw = reinterpret_cast<uint8_t*>(&h);
    for (int i = 0; i < kHeaderBytes; ++i) raw[i] = hal_peekb(p + i);
    return h;
}

// The name is a fixed field: it ends at a zero byte or at the end of the field. Unprintable bytes
// turn into '?', and that form is also the one same_name compares.
std::string name_of(const FlashFileHeader& h) {
    std::string s;
    for (char c : h.name) {
        if (c == 0) break;
        s += (c >= 32 && c < 127) ? c : '?';
    }
    return s;
}

// The chain walked with every check the kit's walk leaves out, so that a
// damaged disk is described, not followed.
Walk walk(int16_t disk) {
    Walk w;
    // A base of 0 means that the disk does not exist; list, put and get test for that before they
    // call here.
    uint16_t base = DiskGetBase(disk);
    uint16_t end = DiskEndSeg(disk);
    FarPtr p = MK_FP(base, 0);
    while (p.seg < end && hal_peekw(p) == kFileMagic) {
        // Segments count 16-byte steps, so one segment before the end with offset 8 leaves 1 * 16
        // - 8 = 8 bytes.
        uint32_t remaining = uint32_t(end - p.seg) * 16 - p.off;
        if (remaining < kHeaderBytes) {
            w.problems.push_back("truncated header at " + where(p) + ": the disk ends inside it");
            break;
        }
        Entry e{p, read_header(p), false, 0};
        // The check above guarantees that this subtraction cannot wrap. Adding the header length
        // to the size instead could overflow for a damaged size near the 32-bit limit.
        if (e.h.size > remaining - kHeaderBytes) {
            // What the kit takes for the end of the chain: a close cut short.
            w.unfinished = true;
            w.unfinished_at = p;
            w.unfinished_size = e.h.size;
            break;
        }
        // A live file's data must directly follow its header, and the address stored in the header
        // is held against that. Deleted files are exempt, since one that wraps leftover bytes may
        // have erased fields.
        FarPtr data = FarPtrAdd(p, kHeaderBytes);
        if (e.h.status != kFileDeleted && (e.h.data_segment != data.seg || e.h.data_offset != data.off))
            w.problems.push_back("header at " + where(p) + " gives its data at " +
                                 where(MK_FP(e.h.data_segment, e.h.data_offset)) + " instead of " + where(data));
        // The kit keeps one running CRC between calls, so it has to be cleared for each file.
        CrcSet(0);
        uint32_t left = e.h.size;
        FarPtr q = data;
        while (left) {
            // The length argument has 16 bits, hence pieces of at most 32768 bytes: a file of
            // 70000 goes through as 32768, 32768 and 4464.
            uint16_t n = uint16_t(left > 0x8000 ? 0x8000 : left);
            CrcUpdateFar(q, n);
            q = FarPtrAdd(q, n);
            left -= n;
        }
        e.crc_data = CrcGet();
        e.crc_ok = e.crc_data == e.h.crc;
        if (!e.crc_ok && e.h.status != kFileDeleted) {
            char b[96];
            std::snprintf(b, sizeof b, "bad CRC in %s at %s: stored 0x%04X, data give 0x%04X", name_of(e.h).c_str(),
                          where(p).c_str(), e.h.crc, e.crc_data);
            w.problems.push_back(b);
        }
        // A file with a bad CRC still joins the list and the walk goes on, because its size was
        // found to fit and so leads to the next header.
        w.files.push_back(e);
        // The next header follows the data without a gap. Even an empty file moves p on by the
        // header length, so the loop comes to an end.
        p = FarPtrAdd(p, e.h.size + kHeaderBytes);
    }
    return w;
}

// What a failed open, write or close means to the user.
const char* flash_hint(int r) {
    return r == kFileFlashError
               ? ": the flash did not take the bytes (a protected sector, or bytes that are not erased "
                 "where the file goes)"
               : "";
}

// The header's date, or "-" where its fields are no date (erased, as in a
// deleted file that wraps up bytes left over).
std::string date_of(const FlashFileHeader& h) {
    if (h.month < 1 || h.month > 12 || h.day < 1 || h.day > 31 || h.hour > 23 || h.minute > 59 || h.second > 59)
        return "-";
    char date[32];
    // The year byte counts from 1980, so 46 prints as 2026.
    std::snprintf(date, sizeof date, "%04u-%02u-%02u %02u:%02u:%02u", 1980u + h.year, h.month, h.day, h.hour, h.minute,
                  h.second);
    return date;
}

// Compares without regard to case. The casts matter because toupper is undefined for negative
// values, which a plain char can hold.
bool same_name(const FlashFileHeader& h, const std::string& name) {
    std::string n = name_of(h);
    if (n.size() != name.size()) return false;
    for (size_t i = 0; i < n.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(n[i])) != std::toupper(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

// Returns 0 for a sound disk, 1 if the disk does not exist and 2 if there was a problem to report;
// files found before the problem are still printed.
int list(int16_t disk, char letter) {
    uint16_t base = DiskGetBase(disk);
    if (base == 0) {
        std::fprintf(stderr, "flashdisk: disk %c does not exist in this layout\n", letter);
        return 1;
    }
    uint16_t end = DiskEndSeg(disk);
    // The end segment is exclusive, so the last one printed is end - 1. 0x1000 segments make 64
    // KB: 8000 up to A000 prints as 8000-9FFF and 2 x 64 KB.
    std::printf("disk %c: segments %04X-%04X (%u x 64 KB)\n", letter, base, uint16_t(end - 1), (end - base) / 0x1000);
    Walk w = walk(disk);
    // Bytes behind the chain that the next open wraps into a deleted file,
    // or that it cannot, so that it fails.
    DiskSlotInfo slot = DiskInspectSlot(disk);
    bool leftover = w.unfinished || slot.state == kSlotLeftover;
    // A blocked slot is reported as a problem in place of a "(left over)" row. It is added to this
    // walk's result alone: put makes its own walk and meets the condition as an error from
    // FileOpenWrite.
    if (slot.state == kSlotBlocked) {
        std::string why = w.unfinished ? "broken chain at " + where(w.unfinished_at) + ": a size of " +
                                             std::to_string(w.unfinished_size) +
                                             " bytes runs past the end of the disk, and the header cannot be marked "
                                             "deleted"
                                       : "bytes behind the last file at " + where(slot.slot) +
                                             " are not erased, and no header can go over them";
        w.problems.push_back(why + ": the next file cannot be opened (delete-all clears the disk)");
        leftover = false;
    }
    if (!w.files.empty() || leftover) std::printf("%-12s %8s  %-19s  %s\n", "NAME", "SIZE", "DATE", "CRC");
    int live = 0;
    for (const Entry& e : w.files) {
        const FlashFileHeader& h = e.h;
        bool deleted = h.status == kFileDeleted;
        // Deleted files get a row but do not count in the total below.
        live += !deleted;
        std::printf("%-12s %8u  %-19s  0x%04X %s\n", deleted ? "(deleted)" : name_of(h).c_str(), unsigned(h.size),
                    date_of(h).c_str(), h.crc,
                    deleted    ? "-"
                    : e.crc_ok ? "ok"
                               : "BAD");
    }
    if (leftover) {
        // The next open erases a sector it starts in, so then the size does not matter.
        std::string size = slot.state == kSlotLeftover ? std::to_string(slot.size) : "-";
        std::printf("%-12s %8s  %-19s  %s\n", "(left over)", size.c_str(), "-", "-");
    }
    for (const std::string& s : w.problems) std::printf("problem: %s\n", s.c_str());
    std::printf("%d file%s, %lu bytes free\n", live, live == 1 ? "" : "s",
                static_cast<unsigned long>(DiskFreeSize(disk)));
    return w.problems.empty() ? 0 : 2;
}

// The header's name bytes are compared as ASCII, and list and get show them
// as printable characters: a byte outside that would store a file nobody finds.
bool holdable_name(const std::string& name) {
    for (unsigned char c : name)
        if (c < 0x20 || c > 0x7E) return false;
    return true;
}

// Entries of a configuration file start with '*': a plain Key=value line is
// text around the entries, and a program reading the file gets its defaults.
void warn_plain_entries(const std::vector<uint8_t>& data, const std::string& name) {
    // A zero byte marks the data as binary, and the check is skipped.
    if (std::find(data.begin(), data.end(), 0) != data.end()) return;  // not text
    std::string text(data.begin(), data.end()), first;
    int count = 0, first_line = 0, line_no = 0;
    // The bound includes text.size() so that a last line without a line end is seen. The loop
    // still stops, as at becomes end + 1, past the size, after that line.
    for (size_t at = 0; at <= text.size();) {
        size_t end = text.find_first_of("\r\n", at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        ++line_no;
        // CR and LF together end one line: "a\r\nb" counts as two lines, not three, which keeps
        // the reported line number right.
        if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
        at = end + 1;
        size_t k = line.find_first_not_of(" \t");
        // A '*' anywhere in the line is enough to pass it over, as are blank lines.
        if (k == std::string::npos || line.find('*') != std::string::npos) continue;
        size_t eq = line.find('=', k);
        if (eq == std::string::npos || eq == k) continue;
        // Blanks before the '=' do not belong to the key: "Speed = 5" gives the key "Speed" and is
        // reported, while "see a=b" has a blank inside its key and passes as ordinary text.
        size_t key_end = line.find_last_not_of(" \t", eq - 1);  // at k or after: line[k] is no blank
        bool key = true;
        for (size_t i = k; i <= key_end; ++i)
            key = key && (std::isalnum(static_cast<unsigned char>(line[i])) || line[i] == '_' || line[i] == '-' ||
                          line[i] == '.');
        if (!key) continue;
        // The first such line is kept for the message; later ones just raise the count, so three
        // hits read "nor 2 more lines like it".
        if (!count++) {
            first = line.substr(k);
            first_line = line_no;
        }
    }
    if (!count) return;
    std::string more =
        count > 1 ? " (nor " + std::to_string(count - 1) + (count == 2 ? " more line" : " more lines") + " like it)"
                  : "";
    std::fprintf(stderr,
                 "flashdisk: warning: %s: line %d, '%s', has no '*' in front: programs read only *Key=value entries "
                 "and do not see it%s\n",
                 name.c_str(), first_line, first.c_str(), more.c_str());
}

// Name, host file, disk and free room are all checked before FileOpenWrite, so a refusal up to
// that point changes nothing in the flash.
int put(int16_t disk, char letter, const std::string& path, std::string name) {
    if (name.empty()) {
        // Without a NAME the last part of the path is used. A path that ends in '/' leaves it
        // empty, which the length check refuses.
        size_t slash = path.find_last_of('/');
        name = slash == std::string::npos ? path : path.substr(slash + 1);
    }
    if (name.empty() || name.size() > 12) {
        std::fprintf(stderr, "flashdisk: the name '%s' must have 1 to 12 characters\n", name.c_str());
        return 1;
    }
    if (!holdable_name(name)) {
        std::fprintf(stderr,
                     "flashdisk: the flash disk cannot hold the name '%s': it takes letters, digits and the signs "
                     "of plain ASCII only (give another NAME after the host file)\n",
                     name.c_str());
        return 1;
    }
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        std::fprintf(stderr, "flashdisk: cannot read %s: %s\n", path.c_str(), std::strerror(errno));
        return 1;
    }
    std::vector<uint8_t> data;
    uint8_t buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
    bool failed = std::ferror(f) != 0;  // a folder, for one, opens but does not read
    // Saved at once, since fclose may change errno before the message is printed.
    int why = errno;
    std::fclose(f);
    if (failed) {
        std::fprintf(stderr, "flashdisk: cannot read %s: %s\n", path.c_str(), std::strerror(why));
        return 1;
    }
    if (DiskGetBase(disk) == 0) {
        std::fprintf(stderr, "flashdisk: disk %c does not exist in this layout\n", letter);
        return 1;
    }
    // An unfinished last file alone is no problem here: the open below deals with it. Damage
    // inside the chain stops the command.
    if (!walk(disk).problems.empty()) {
        std::fprintf(stderr, "flashdisk: disk %c is damaged (see list); delete-all clears it\n", letter);
        return 1;
    }
    uint32_t room = DiskFreeSize(disk);
    if (room < data.size()) {
        std::fprintf(stderr, "flashdisk: disk %c has %lu bytes free, %s has %zu\n", letter,
                     static_cast<unsigned long>(room), path.c_str(), data.size());
        return 1;
    }
    int16_t r = FileOpenWrite(disk);
    if (r != 0) {
        std::fprintf(stderr, "flashdisk: cannot open a file on disk %c (error %d)%s\n", letter, r, flash_hint(r));
        return 1;
    }
    // The chunk length must fit 16 bits, so 0x8000 is the most per call. The result is 32 bits
    // wide, so a full chunk comes back as 32768 and a negative error code stays distinct from it.
    // An empty host file skips the loop.
    for (size_t at = 0; at < data.size();) {
        uint16_t chunk = uint16_t(data.size() - at > 0x8000 ? 0x8000 : data.size() - at);
        int32_t w = FileWrite(disk, data.data() + at, chunk);
        if (w != chunk) {
            std::fprintf(stderr, "flashdisk: writing to disk %c failed (result %d)%s\n", letter, int(w),
                         flash_hint(int(w)));
            return 1;
        }
        at += chunk;
    }
    FlashFileHeader h;
    // The zero fill ends a short name, which is copied without a terminator.
    std::memset(&h, 0, sizeof h);
    std::memcpy(h.name, name.data(), name.size());
    struct stat st;
    // The file's own modification time is used, or the present time if stat fails.
    std::time_t t = stat(path.c_str(), &st) == 0 ? st.st_mtime : std::time(nullptr);
    std::tm tm;
    localtime_r(&t, &tm);
    // The year has to fit one byte counted from 1980: 2026 gives 46, 1970 gives -10 and is raised
    // to 0, and 2300 gives 320 and is cut to 255.
    int year = tm.tm_year + 1900 - 1980;
    h.year = uint8_t(year < 0 ? 0 : year > 255 ? 255 : year);
    h.month = uint8_t(tm.tm_mon + 1);
    h.day = uint8_t(tm.tm_mday);
    h.hour = uint8_t(tm.tm_hour);
    h.minute = uint8_t(tm.tm_min);
    h.second = uint8_t(tm.tm_sec);
    FileDateMode = 0;
    r = FileClose(disk, &h);
    if (r != 0) {
        std::fprintf(stderr, "flashdisk: closing the file on disk %c failed (error %d)%s\n", letter, r, flash_hint(r));
        return 1;
    }
    std::printf("put %s (%zu bytes) on disk %c\n", name.c_str(), data.size(), letter);
    // The file is already stored at this point; the warning does not alter the exit status.
    warn_plain_entries(data, name);
    return 0;
}

// A file with a bad CRC is still copied out in full, but the message says so and the result is 2
// instead of 0.
int get(int16_t disk, char letter, const std::string& name, std::string path) {
    if (DiskGetBase(disk) == 0) {
        std::fprintf(stderr, "flashdisk: disk %c does not exist in this layout\n", letter);
        return 1;
    }
    // Points into w.files, so w must stay alive and unchanged until the copy is done.
    const Entry* found = nullptr;
    Walk w = walk(disk);
    for (const Entry& e : w.files)
        if (e.h.status != kFileDeleted && same_name(e.h, name)) found = &e;  // the last one wins
    if (!found) {
        std::fprintf(stderr, "flashdisk: no file '%s' on disk %c\n", name.c_str(), letter);
        return 1;
    }
    if (path.empty()) path = name;
    // Opened after the lookup, because "wb" empties an existing host file: an unknown name must
    // not cost the user that file.
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "flashdisk: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
        return 1;
    }
    FarPtr p = FarPtrAdd(found->at, kHeaderBytes);
    // The index has 32 bits because a file may exceed 64 KB, more than a 16-bit offset can span;
    // the far address is therefore worked out anew for each byte.
    for (uint32_t i = 0; i < found->h.size; ++i) std::fputc(hal_peekb(FarPtrAdd(p, i)), f);
    // Buffered bytes may reach the host's disk as late as this call, so a full disk can show up in
    // its result.
    if (std::fclose(f) != 0) {
        std::fprintf(stderr, "flashdisk: cannot write %s\n", path.c_str());
        return 1;
    }
    std::printf("got %s (%u bytes)%s\n", name.c_str(), unsigned(found->h.size), found->crc_ok ? "" : ", BAD CRC");
    return found->crc_ok ? 0 : 2;
}

// A disk that is already empty counts as success, so the command can be repeated without an error
// status.
int delete_all(int16_t disk, char letter) {
    switch (DiskDeleteAll(disk)) {
        case 0:
            std::printf("disk %c cleared\n", letter);
            return 0;
        case -2:
            std::printf("disk %c is already empty\n", letter);
            return 0;
        case -3:
            std::fprintf(stderr, "flashdisk: disk %c does not exist in this layout\n", letter);
            return 1;
        default:
            std::fprintf(stderr, "flashdisk: the flash of disk %c did not take the change\n", letter);
            return 1;
    }
}

}  // namespace

// Exit status: 64 for a command line or machine description that is refused, the error's own
// status if the controller cannot be built, otherwise the result of the command.
int main(int argc, char** argv) {
    // Before anything is opened, so that neither the lock nor a memory's file takes 0, 1 or 2.
    int filled = sim::fill_closed_standard_fds();
    if (filled < 0) {
        std::fprintf(stderr, "flashdisk: cannot stand in for a closed standard input or output: %s\n",
                     std::strerror(errno));
        return 1;
    }
    // Output closed from the start: the command still does its work, and its status says how it went.
    if (filled & 6) signal(SIGPIPE, SIG_IGN);
    // Machine options go over as the launcher's do: one a line, each value
    // whole, refused where it does not parse.
    std::string options, state;
    bool disk_given = false, state_given = false;
    char letter = 'A';
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "-h" || a == "--help") {
            usage(stdout);
            return 0;
        }
        // A bare "--" is no option and falls through to the command's arguments.
        if (a.rfind("--", 0) == 0 && a.size() > 2) {
            std::string key = a.substr(2), value;
            // The split is at the first '=', so "--state=a=b" has the value "a=b". The value is
            // cut out before key is shortened, because both come from the same string.
            size_t eq = key.find('=');
            if (eq != std::string::npos) {
                value = key.substr(eq + 1);
                key = key.substr(0, eq);
            } else if (i + 1 < argc && std::string(argv[i + 1]).rfind("--", 0) != 0) {
                // Moving i here consumes the value, so the loop does not take it for an argument
                // of the command.
                value = argv[++i];
            } else {
                // A value that starts as an option does is the next option: this one has none.
                std::fprintf(stderr, "flashdisk: option '%s' needs a value\n", sim::shown(a).c_str());
                return 64;
            }
            if (key == "disk") {
                if (disk_given) {
                    std::fprintf(stderr, "flashdisk: option --disk is given twice\n");
                    return 64;
                }
                disk_given = true;
                if (value != "A" && value != "B" && value != "a" && value != "b") {
                    std::fprintf(stderr, "flashdisk: --disk takes A or B, not '%s'\n", sim::shown(value).c_str());
                    return 64;
                }
                letter = char(std::toupper(static_cast<unsigned char>(value[0])));
            } else if (key == "state") {
                if (state_given) {
                    std::fprintf(stderr, "flashdisk: option --state is given twice\n");
                    return 64;
                }
                state_given = true;
                state = value;  // a path may hold commas and spaces
            } else if (sim::shown(key) != key) {
                std::fprintf(stderr, "flashdisk: option '--%s' has a control character in its name\n",
                             sim::shown(key).c_str());
                return 64;
            } else if (sim::shown(value) != value) {
                std::fprintf(stderr, "flashdisk: option '--%s' has a control character in its value '%s'\n",
                             key.c_str(), sim::shown(value).c_str());
                return 64;
            } else {
                // One option a line is the format, so a newline inside a key or value would start
                // another option; the control-character checks above rule that out.
                options += key + "=" + value + "\n";
            }
            continue;
        }
        args.push_back(a);
    }
    sim::MachineDesc desc;
    std::string err;
    if (!sim::load_machine(&desc, "clock=40", options.c_str(), "flashdisk", &err) ||
        (state_given && state.empty() && !desc.apply("state=", &err))) {  // refused with the key's own message
        std::fprintf(stderr, "flashdisk: %s\n", err.c_str());
        return 64;
    }
    // The path is passed with key and value apart and so stays whole, whatever separators it
    // contains.
    if (state_given) desc.set("state", state);
    if (args.empty()) {
        usage(stderr);
        return 64;
    }
    const std::string& cmd = args[0];
    // Both limits include the command word itself: put and get take 2 or 3 words, list and
    // delete-all exactly 1.
    size_t want_min = cmd == "put" || cmd == "get" ? 2 : 1, want_max = cmd == "put" || cmd == "get" ? 3 : 1;
    if ((cmd != "list" && cmd != "put" && cmd != "get" && cmd != "delete-all") || args.size() < want_min ||
        args.size() > want_max) {
        usage(stderr);
        return 64;
    }

    // Set after the user's options have been loaded, so that these two hold whatever the command
    // line said.
    desc.set("realtime", "off");
    desc.set("panel", "off");
    std::unique_ptr<sim::Controller> c;
    try {
        // list and get only read: their memories are copies, and nothing is created.
        bool reads = cmd == "list" || cmd == "get";
        c = sim::build_controller(
            desc, [](sim::Machine& m) { return std::make_unique<sim::ScriptConsole>(m); },
            reads ? sim::StateAccess::ReadOnly : sim::StateAccess::Write);
    } catch (const sim::SetupError& e) {
        std::fprintf(stderr, "flashdisk: %s\n", e.what());
        return e.status;
    }
    sim::Machine& m = c->m();
    // A stop deep inside the kit's code is turned into an exception, which unwinds to the catch
    // below. The handler has to be in place before boot, which may itself stop the machine.
    m.stop_handler = [](sim::StopReason r, int status, const std::string& msg) {
        throw sim::MachineStopped{r, status, msg};
    };
    // The hal works on the current machine, so this must come before the boot and before any disk
    // access.
    m.make_current();
    int16_t disk = letter == 'A' ? 0 : 1;
    int rc = 1;
    try {
        c->os->boot();
        // The kit's globals are put to their start values before its file-system code is first
        // used by the command.
        FlashResetModuleData();
        DiskResetModuleData();
        if (cmd == "list") rc = list(disk, letter);
        if (cmd == "put") rc = put(disk, letter, args[1], args.size() > 2 ? args[2] : "");
        if (cmd == "get") rc = get(disk, letter, args[1], args.size() > 2 ? args[2] : "");
        if (cmd == "delete-all") rc = delete_all(disk, letter);
    } catch (const sim::MachineStopped& s) {
        std::fprintf(stderr, "flashdisk: the controller stopped: %s\n", s.message.c_str());
        rc = 1;
    }
    // Reached after a stop as well, since the catch above falls through to here with rc at 1.
    c->save();
    return rc;
}

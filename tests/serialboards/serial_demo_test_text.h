// The console texts of the serial-board demos, written out once for the
// program tests: banners, menus, and the texts of the loopback test.
#pragma once

#include <string>

namespace serialboard_text {

// Forty stars, as wide as the middle banner row when the title has 14 characters: bar, 12 spaces,
// "Kelm-R4 + Q231", 12 spaces, bar. The padding is fixed, so a title of another length would shift
// the right bar.
inline const std::string kStars = "****************************************";

// The first argument comes once, before the top row, while eol ends all three rows. They are
// separate because some programs mix them: Q234DEMO opens with "\r\n" and ends its rows with
// "\n\r".
inline std::string Banner(const std::string& title, const std::string& first, const std::string& eol) {
    return first + kStars + eol + "|            " + title + "            |" + eol + kStars + eol;
}

// A line typed at a prompt as the console echoes it.
inline std::string Typed(const std::string& line) { return line + "\r\n"; }

// The keys of a run and the console text it must show, built side by side.
struct Session {
    // Both strings only grow, so calls must follow the order in which the program prints and
    // reads.
    std::string keys, out;
    Session& show(const std::string& text) {
        out += text;
        return *this;
    }
    Session& type(const std::string& line) {
        // Enter is a lone "\r" on the key side but echoes as "\r\n": type("4") adds "4\r" here and
        // "4\r\n" to out. An empty line still sends its "\r".
        keys += line + "\r";
        out += Typed(line);
        return *this;
    }
    Session& key() {  // the key a pause waits for
        // Nothing goes to out, since the key is expected to leave no echo; the pause text itself
        // has to be added with show() first.
        keys += " ";
        return *this;
    }
};

// No line end here: the echo of the typed answer follows on the same line.
inline const std::string kChoose = "Choose an option and press [Enter]:";
inline const std::string kEnter = "Enter a string to COM port:";
inline const std::string kPress = "\r\nPress any key to continue...\r\n";
inline const std::string kPlease = "Please press any key to continue...\r\n";
// Differs from kPlease only by the leading line end.
inline const std::string kPleaseSub = "\r\nPlease press any key to continue...\r\n";

// What a loopback prints after the word is typed: the read text and the verdict.
inline std::string Result(int port, const std::string& got, bool ok, const std::string& eol,
                          const std::string& sep = ",") {
    // The count is taken from got, but the verdict is passed in, because text can come back and
    // still fail. Port 3, "abc", true and "\r\n" give "Read COM port==>abc,idata=3", then "Send
    // COM3 <==> Receiv COM3 -->Test OK". Only the verdict line ends with eol; the first always
    // ends with "\r\n".
    return "Read COM port==>" + got + sep + "idata=" + std::to_string(got.size()) + "\r\n" + "Send COM" +
           std::to_string(port) + " <==> Receiv COM" + std::to_string(port) + " -->Test " + (ok ? "OK" : "error") + eol;
}

// kChoose must stay defined above the menus, which copy it while they are initialised at startup.
inline const std::string kQ231Menu =
    "\n\r1) Send & Receive data to/from COM3:\n\r2) Set RTS status \n\r3) Get CTS status (0: CTS off, 1: CTS ON)\n\r"
    "\n\r4) Quits Demo program\n\r\n\r" +
    kChoose;

inline const std::string kQ232Menu =
    "\r\n1) Test COM3 (5-wire RS-232)\r\n2) Test COM4 (9-wire RS-232)\r\n\r\n3) Quits Demo program\r\n\r\n" + kChoose;
inline const std::string kQ232Com3 =
    "\r\n1) Send & Receive data to/from COM3:\r\n2) Set RTS status \r\n3) Get CTS status (0: CTS off, 1: CTS ON)\r\n"
    "4) Quit COM3 test\n\rChoose an option:";
// Not just kQ232Com3 with another port number: the line ends after the RTS item and the quit item
// are swapped.
inline const std::string kQ232Com4 =
    "\r\n1) Send & Receive data to/from COM4:\r\n2) Set RTS status \n\r3) Get CTS status (0: CTS off, 1: CTS ON)\r\n"
    "4) Quit COM4 test\r\nChoose an option:";

inline const std::string kQ233Menu =
    "\r\n1) Test COM3 (5-wire RS-232)\r\n2) Test COM4 (5-wire RS-232)\r\n3) Test COM5 (5-wire RS-232)\r\n\r\n"
    "4) Quits Demo program\r\n\r\n" +
    kChoose;
inline std::string Q233Sub(int port) {
    // COM5 ends its RTS and quit items with "\r\n", COM3 and COM4 with "\n\r"; the other line ends
    // are the same for all three.
    std::string n = std::to_string(port), e = port == 5 ? "\r\n" : "\n\r";
    return "\r\n1) Send & Receive data to/from COM" + n + ":\r\n2) Set RTS status " + e +
           "3) Get CTS status (0: CTS off, 1: CTS ON)\r\n4) Quit COM" + n + " test" + e + "Choose an option:";
}

// Item n tests COM n+2, and the tests type port - 2 to reach it, so COM8 is item 6.
inline const std::string kQ234Menu =
    "\r\n1) Test COM3 (3-wire RS-232)\r\n2) Test COM4 (3-wire RS-232)\r\n3) Test COM5 (3-wire RS-232)\r\n"
    "4) Test COM6 (3-wire RS-232)\r\n5) Test COM7 (3-wire RS-232)\r\n6) Test COM8 (3-wire RS-232)\r\n\r\n"
    "7) Quits Demo program\r\n\r\n" +
    kChoose;

// Shared by two menus that differ only in the line end put before it.
inline const std::string kDioItems =
    "1) DI and DO test\r\n2) Read DI (all channels)\r\n3) Read DI (one channel)\r\n4) Write DO (all channels)\r\n"
    "5) Write DO (one channel)\r\n6) DO Readback (all channels)\r\n7) DO Readback (one channel)\r\n"
    "8) Test COM3 (5-wire RS-232)\r\n\r\n9) Quits Demo program\r\n\r\n";
inline const std::string kQ235Menu = "\r\n" + kDioItems + kChoose;
inline const std::string kQ236Menu = "\n\r" + kDioItems + kChoose;
inline const std::string kQ236Com3 =
    "\n\r1) Send & Receive data to/from COM3:\n\r2) Set RTS status \n\r3) Get CTS status (0: CTS off, 1: CTS ON)\n\r"
    "4) Quit COM3 test\n\rChoose an option:";

inline const std::string kQ239Menu =
    "\r\n1) Test COM3 (Data+,Data- RS-485)\r\n2) Test COM4 (Data+,Data- RS-485)\r\n"
    "3) Test COM5 (Data+,Data- RS-485)\r\n\r\n4) Quits Demo program\r\n\r\n" +
    kChoose;

inline const std::string kQ241Menu =
    "\r\n1) Write DO (all channels)\r\n2) Write DO (one channel)\r\n3) DO Readback (all channels)\r\n"
    "4) DO Readback (one channel)\r\n5) Test COM3 (5-wire RS-232)\r\n\r\n6) Quits Demo program\r\n\r\n" +
    kChoose;
inline const std::string kQ241Com3 =
    "\r\n1) Send & Receive data to/from COM3:\r\n2) Set RTS status \r\n3) Get CTS status (0: CTS off, 1: CTS ON)\r\n"
    "4) Quit COM3 test\r\nChoose an option:";

// Here the port items start at 7, so a port is reached by typing port + 4: COM6 is the two-digit
// answer 10.
inline const std::string kQ242Menu =
    "\n\r1) Read DI (all channels)\n\r2) Read DI (one channel)\n\r3) Write DO (all channels)\n\r"
    "4) Write DO (one channel)\n\r5) DO Readback (all channels)\n\r6) DO Readback (one channel)\n\r"
    "7) Test COM3 Port (3-wire RS-232)\n\r8) Test COM4 Port (3-wire RS-232)\n\r9) Test COM5 Port (3-wire RS-232)\n\r"
    "10) Test COM6 Port (3-wire RS-232)\n\r\n\r11) Quits Demo program\n\r\n\r" +
    kChoose;

inline const std::string kQ243Menu =
    "\n\r1) Test COM3 (3-wire RS-232)\n\r2) Test COM4 (3-wire RS-232)\n\r3) Test COM5 (3-wire RS-232)\n\r"
    "4) Show Flash Information and Flash Status \n\r"
    "5) Test Flash by Writing to a Particular Page and Reading Back to Check\r\n"
    "6) Test Flash by Writing to a Particular Page with specified address and specifed length\r\n"
    "   and Reading Back with specified address and specified length to Check\r\n\n\r"
    "7) Quits Demo program\n\r\n\r" +
    kChoose;
// Same words as kPress, but with "\n\r" at both ends.
inline const std::string kQ243Pause = "\n\rPress any key to continue...\n\r";

}  // namespace serialboard_text

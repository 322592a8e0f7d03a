// Machine settings as a user gives them: numbers, fractions of a second, keys
// for parts the machine lacks (refused from the launcher's options, warned
// about from KELM_MACHINE), where a bad setting came from, and the help
// that names each program's keys.
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "sim/host/machine_desc.h"
#include "tests/support/program_harness.h"

using kelm_test::run_program;

namespace {

// A leading zero doesn't mean octal: "010" must give 10, where C's own base detection would give
// 8, and "08" must be taken although 8 is no octal digit. The whole text has to be the number, so
// a leading space, a trailing letter, a bare sign or a bare "0x" is refused, as is a value too
// large for 64 bits.
TEST(Settings, NumbersAreDecimalUnlessWrittenHex) {
    struct Case {
        const char* text;
        bool ok;
        int64_t value;
    } cases[] = {{"010", true, 10},  {"08", true, 8},    {"0x10", true, 16},
                 {"0X1f", true, 31}, {"-12", true, -12}, {"+7", true, 7},
                 {"0", true, 0},     {"", false, 0},     {"0x", false, 0},
                 {"12a", false, 0},  {"1e3", false, 0},  {" 5", false, 0},
                 {"-", false, 0},    {"0x-1", false, 0}, {"99999999999999999999", false, 0},
                 {"1.5", false, 0},  {"0b101", false, 0}};
    for (const Case& c : cases) {
        // No row expects -999, so a parse that reports success without storing a number fails the
        // value check. After a refusal the variable isn't looked at.
        int64_t v = -999;
        EXPECT_EQ(sim::parse_number(c.text, &v), c.ok) << "'" << c.text << "'";
        if (c.ok) {
            EXPECT_EQ(v, c.value) << "'" << c.text << "'";
        }
    }
}

// An analog input is a voltage a converter can see: NaN or infinity would
// reach the board's float-to-code conversion, where they have no code.
TEST(Settings, AnalogInputsTakeOnlyFiniteDecimalNumbers) {
    // Several refused texts are ones strtod reads without complaint: "nan", "inf", the hex float
    // "0x1p+0", and " 1" with its leading space. "1e999" is well formed but lies beyond a double's
    // range of about 1.8e308 and would become infinity.
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {{"2.5", true},    {"-10", true},     {"+0.125", true}, {".5", true},   {"5.", true},
                 {"1e-3", true},   {"2.5E+1", true},  {"nan", false},   {"inf", false}, {"-infinity", false},
                 {"1e999", false}, {"0x1p+0", false}, {"", false},      {".", false},   {"1e", false},
                 {"2.5V", false},  {" 1", false}};
    for (const Case& c : cases) {
        sim::MachineDesc d;
        std::string err;
        // apply takes settings parted by commas, so one call names the board and the input. The
        // board is the same in every row, which leaves the number alone to decide the result.
        EXPECT_EQ(d.apply(std::string("board=q725,ai0=") + c.text, &err), c.ok) << "'" << c.text << "' " << err;
    }
}

// Results are picoseconds, 10^12 to the second. The smallest step is the twelfth decimal:
// "0.000000000001" gives 1, and one more zero asks for a tenth of a picosecond and is refused
// rather than rounded to 0. The top is 10,000,000 s exactly; "10000000.5" is refused although its
// picoseconds would still fit in 64 bits.
TEST(Settings, SecondsTakeFractionsAndStayWithinTheVirtualClock) {
    struct Case {
        const char* text;
        bool ok;
        // Unsigned on purpose: the largest accepted row is 10^19 ps, above the signed 64-bit
        // maximum of about 9.2 * 10^18 but below the unsigned one of about 1.8 * 10^19.
        uint64_t ps;
    } cases[] = {{"0.5", true, 500000000000ull},
                 {"2", true, 2000000000000ull},
                 {".25", true, 250000000000ull},
                 {"1.", true, 1000000000000ull},
                 {"010", true, 10000000000000ull},
                 {"0.000000000001", true, 1},
                 {"10000000", true, 10000000ull * 1000000000000ull},
                 {"10000000.5", false, 0},
                 {"", false, 0},
                 {".", false, 0},
                 {"-1", false, 0},
                 {"1e3", false, 0},
                 {"0x10", false, 0},
                 {"1.2.3", false, 0},
                 {"0.0000000000001", false, 0}};
    for (const Case& c : cases) {
        uint64_t ps = 0;
        EXPECT_EQ(sim::parse_seconds(c.text, &ps), c.ok) << "'" << c.text << "'";
        if (c.ok) {
            EXPECT_EQ(ps, c.ps) << "'" << c.text << "'";
        }
    }
}

// The LED program's panel lines: it turns on at 500 ms and off at 1000 ms.
TEST(Settings, TimeLimitInFractionsCutsARunInsideASecond) {
    // Even the run cut at 0.25 s prints one panel line, before the LED has changed at all. The
    // change at 500 ms makes two by 0.75 s, and the one at 1000 ms makes three by 1.25 s.
    struct Case {
        const char* limit;
        size_t changes;
    } cases[] = {{"0.25", 1}, {"0.75", 2}, {"1.25", 3}};
    for (const Case& c : cases) {
        auto r = run_program("LED", "", {.machine = "panel=on", .options = std::string("time-limit=") + c.limit});
        // 72 is the status of a run ended by its virtual time limit, so the program was cut off
        // and didn't finish by itself.
        EXPECT_EQ(r.status, 72) << c.limit << r.err;
        size_t lines = 0;
        // The search resumes one character past the last hit; starting again at the hit itself
        // would find the same line forever.
        for (size_t at = r.err.find("panel at "); at != std::string::npos; at = r.err.find("panel at ", at + 1))
            ++lines;
        EXPECT_EQ(lines, c.changes) << c.limit << "\n" << r.err;
    }
}

// Whether a key fits depends on the machine as a whole: enc3 is refused on the Q961 and taken on
// the Q962, and the answer is the same when the board's line comes after the key's. The fit can
// therefore be judged only when all the lines have been read.
TEST(Settings, KeyForAPartTheMachineLacksIsRefusedFromTheOptions) {
    struct Case {
        const char* options;
        const char* reason;  // null: the setting fits
    } cases[] = {
        {"board=q961\nenc3=100", "the Q961 has two axes"},
        {"enc3=100\nboard=q961", "the Q961 has two axes"},  // whatever the order
        {"board=q961\nenc2-index=none", nullptr},
        {"board=q962\nenc3=100", nullptr},
        {"enc1=5", "the machine has no encoder board"},
        {"board=q725\nenc1=5", "the Q725 is not an encoder board"},
        {"board=q961\nenc-board=old\nenc-cpld=4", "the older encoder board has no CPLD"},
        {"board=q722\nai3=1", "the Q722 has analog inputs AI0..AI2"},
        {"board=q721\nai1=1", "the Q721 has one analog input, AI0"},
        {"board=q611\nai7=4", nullptr},
        {"board=q850\nmux-settle=10", "the Q850 is not an analog board"},
        {"nand-bad=5", "the machine has no NAND flash board"},
        {"nand-bad=none", nullptr},  // asks for nothing
        {"board=q241\ndio-loop=on", "the Q241 has no DI lines"},
        {"board=q403\ndio-loop=on", "the Q403 has no DO lines"},
        {"board=q403\ndi-on=0x3", nullptr},
        {"board=q962\ncom3=loopback", "so COM3 has no UART"},
        {"board=q962\ncom3-uart=550\ncom3=loopback", nullptr},
        {"com5-uart=absent\ncom5=loopback", "COM5 has no UART (com5-uart=absent)"},
        {"com8=loopback", nullptr},
    };
    for (const Case& c : cases) {
        auto r = run_program("echo", "exit 0\r", {.options = c.options});
        // A setting that fits must also leave the error output empty, so a mere warning fails the
        // row. The continue keeps the null reason away from the find below.
        if (!c.reason) {
            EXPECT_EQ(r.status, 0) << c.options << "\n" << r.err;
            EXPECT_EQ(r.err, "") << c.options;
            continue;
        }
        EXPECT_EQ(r.status, 64) << c.options << "\n" << r.err;
        EXPECT_EQ(r.out, "") << c.options;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << c.options << "\n" << r.err;
    }
}

// The same key on the same board gets two answers, and the source of the key decides: a warning
// when it comes from KELM_MACHINE, a refusal when it comes from the options.
TEST(Settings, KeyForAPartTheMachineLacksIsOnlyWarnedAboutFromTheEnvironment) {
    // Every program shares KELM_MACHINE: the run goes on, the user is told.
    auto r = run_program("echo", "exit 0\r", {.machine = "board=q961,enc3=100"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The warning quotes the setting with its value, names the source, and gives the same reason
    // text that the refusal from the options gives.
    EXPECT_NE(r.err.find("warning: enc3=100 from KELM_MACHINE is ignored: the Q961 has two axes"), std::string::npos)
        << r.err;
    // The board from the environment, the key from the options: refused.
    r = run_program("echo", "exit 0\r", {.machine = "board=q961", .options = "enc3=100"});
    EXPECT_EQ(r.status, 64) << r.err;
    // A program's own default is not the user's doing.
    // (Q231DEMO's COM3 plug has no UART beside an encoder board.)
    r = run_program("Q231DEMO", "4\r", {.options = "board=q962\ntime-limit=5"});
    // The exact status is left open, since the run may end in its own way or at the 5 s limit.
    // What matters is that it isn't 64, the refusal of a setting.
    EXPECT_NE(r.status, 64) << r.err;
    EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
}

TEST(Settings, BadSettingNamesWhereItCameFrom) {
    auto env = run_program("echo", "exit 0\r", {.machine = "colour=red"});
    EXPECT_EQ(env.status, 64);
    EXPECT_NE(env.err.find("KELM_MACHINE in the environment: unknown machine setting 'colour'"), std::string::npos)
        << env.err;
    auto opt = run_program("echo", "exit 0\r", {.options = "colour=red"});
    EXPECT_EQ(opt.status, 64);
    EXPECT_NE(opt.err.find("unknown machine setting 'colour'"), std::string::npos) << opt.err;
    // The variable's name must stay out of this message, or a user who mistyped an option would go
    // looking in the environment.
    EXPECT_EQ(opt.err.find("KELM_MACHINE"), std::string::npos) << opt.err;
}

// The launcher hands its options over one a line: a value is all of its line,
// so a comma or a space in it is part of it, and a value that does not parse
// is refused instead of splitting into further settings.
TEST(Settings, OptionValueIsTakenWholeAndRefusedWhenItDoesNotParse) {
    struct Case {
        const char* lines;
        const char* error;  // null: taken
    } cases[] = {
        {"com2=loopback,board=q725", "bad value 'loopback,board=q725' for machine setting 'com2' (takes "},
        {"time-limit=1,time-limit=0.001", "bad value '1,time-limit=0.001' for machine setting 'time-limit'"},
        {"time-limit=1 time-limit=0.001", "bad value '1 time-limit=0.001' for machine setting 'time-limit'"},
        {"com2=loopback\nboard=q725\n", nullptr},
        {"board=q961\nenc1=-100", nullptr},
        {"time-limit=", "bad value '' for machine setting 'time-limit'"},
        {"colour", "machine setting 'colour' is not of the form key=value"},
    };
    for (const Case& c : cases) {
        sim::MachineDesc d;
        std::string err;
        EXPECT_EQ(d.apply_lines(c.lines, &err), !c.error) << c.lines;
        if (c.error) {
            // rfind with position 0 matches only at the start of the text. The row can then stop
            // early, as those ending in "(takes " do, without fixing the list of accepted values
            // that follows.
            EXPECT_EQ(err.rfind(c.error, 0), 0u) << c.lines << "\n" << err;
            // This guards the first row: had the comma split the value, the text after it would
            // have set a board even though com2 was refused.
            EXPECT_FALSE(d.has("board")) << c.lines;
        }
    }
    // A run: the whole value refused, so no board and none of its memories.
    std::string dir = kelm_test::make_state_dir();
    auto r = run_program("eepromrd", "", {.options = "com2=loopback,board=q725", .state_dir = dir});
    EXPECT_EQ(r.status, 64) << r.err;
    // The state folder is new for this run, so a Q725 memory file in it could only come from a
    // machine built with that board.
    EXPECT_FALSE(std::filesystem::exists(dir + "/q725-eeprom.bin"));
}

// The disk tool takes machine options as the launcher does.
TEST(Settings, DiskToolTakesEachOptionValueWholeAndNamesAMissingOne) {
    using Args = std::vector<std::string>;
    // Options come as "--key value" or "--key=value", and both forms count towards "given twice".
    // A following word that starts with "--" is not taken as a value, so "--disk --board" leaves
    // --disk without one. A newline inside a value is refused outright, because settings are
    // handed over one a line and "loopback\nboard=q725" would otherwise become two.
    struct Case {
        Args args;
        const char* err;  // null: taken
    } cases[] = {
        {{"--com2", "loopback,board=q725", "list"},
         "flashdisk: bad value 'loopback,board=q725' for machine setting 'com2' (takes "},
        {{"--time-limit=1,time-limit=2", "list"},
         "flashdisk: bad value '1,time-limit=2' for machine setting 'time-limit'"},
        {{"--com2", "loopback\nboard=q725", "list"},
         "flashdisk: option '--com2' has a control character in its value 'loopback\\x0Aboard=q725'\n"},
        {{"--disk", "--board", "q725", "list"}, "flashdisk: option '--disk' needs a value\n"},
        {{"list", "--clock"}, "flashdisk: option '--clock' needs a value\n"},
        {{"--board", "q725", "--board=q725", "list"}, "flashdisk: option --board is given twice\n"},
        {{"--disk", "A", "--disk=B", "list"}, "flashdisk: option --disk is given twice\n"},
        {{"--disk", "\x1b[2J", "list"}, "flashdisk: --disk takes A or B, not '\\x1B[2J'\n"},
        {{"--disk", "a", "--clock", "80", "list"}, nullptr},
    };
    for (const Case& c : cases) {
        std::string dir = kelm_test::make_state_dir();
        auto r = run_program("flashdisk", "", {.args = c.args, .state_dir = dir});
        // The arguments may hold raw escape bytes, so they pass through visible before a failure
        // message prints them.
        EXPECT_EQ(r.status, c.err ? 64 : 0) << kelm_test::visible(c.args[0]) << "\n" << r.err;
        if (c.err) {
            EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << kelm_test::visible(r.err);
        }
        EXPECT_FALSE(std::filesystem::exists(dir + "/q725-eeprom.bin"));
    }
}

// Of two values for one key in one source neither is plainly the one meant;
// a later source still overrides an earlier one.
TEST(Settings, KeyGivenTwiceInOneSourceIsRefusedNamingTheKeyAndTheSource) {
    // Repeating the same value is refused too, as "clock=20 clock=20" shows. That row also shows a
    // space parting settings in the environment, whereas in an option's line a space belongs to
    // the value.
    struct Case {
        const char* machine;
        const char* options;
        const char* error;  // null: taken
    } cases[] = {
        {"clock=20,clock=80", "",
         "kelm: echo: KELM_MACHINE in the environment: machine setting 'clock' is given twice\n"},
        {"clock=20 clock=20", "",
         "kelm: echo: KELM_MACHINE in the environment: machine setting 'clock' is given twice\n"},
        {"", "clock=20\nclock=80", "kelm: echo: option --clock is given twice\n"},
        {"clock=20", "clock=80", nullptr},
        {"clock=20,free=300", "free=200", nullptr},
    };
    for (const Case& c : cases) {
        auto r = run_program("echo", "exit 0\r", {.machine = c.machine, .options = c.options});
        EXPECT_EQ(r.status, c.error ? 64 : 0) << c.machine << " / " << c.options << "\n" << r.err;
        // The whole error output is compared, not just its start: a refusal prints this one line
        // and nothing else, and an override across the two sources prints nothing.
        EXPECT_EQ(r.err, c.error ? c.error : "") << c.machine << " / " << c.options;
    }
    sim::MachineDesc d;
    std::string err;
    // The two board settings have another key between them and agree in value, and are still
    // refused. Called directly, apply names only the key; the program and source at the front of
    // the message appear in a whole run.
    EXPECT_FALSE(d.apply("board=q725,ai0=1,board=q725", &err));
    EXPECT_EQ(err, "machine setting 'board' is given twice");
}

// A refused value is echoed: its control bytes are shown, not sent to the terminal.
TEST(Settings, ControlBytesOfARefusedSettingAreShownEscaped) {
    struct Case {
        // A hex escape in C++ takes every hex digit that follows, so "col\x7four" is "col", the
        // byte 0x7F, then "our": the f belongs to the escape. The expected text spells that byte
        // out with a real backslash, and so reads "col\x7Four".
        std::string text;
        // True sends the text through apply_lines, as the launcher's options go; false sends it
        // through apply, as comma-separated settings go. Both ways have to escape what they echo.
        bool lines;
        const char* error;
    } cases[] = {
        {"com2=\x1b[2J", false, "bad value '\\x1B[2J' for machine setting 'com2' (takes "},
        {"time-limit=1\x1b]0;x\x07", true, "bad value '1\\x1B]0;x\\x07' for machine setting 'time-limit' (takes "},
        {"col\x7four=1", false, "unknown machine setting 'col\\x7Four'"},
        {"\x1b[31m", false, "machine setting '\\x1B[31m' is not of the form key=value"},
        {"com2=a\rb", true, "bad value 'a\\x0Db' for machine setting 'com2'"},
    };
    for (const Case& c : cases) {
        sim::MachineDesc d;
        std::string err;
        EXPECT_FALSE(c.lines ? d.apply_lines(c.text, &err) : d.apply(c.text, &err)) << kelm_test::visible(c.text);
        EXPECT_EQ(err.rfind(c.error, 0), 0u) << kelm_test::visible(err);
    }
    auto r = run_program("echo", "exit 0\r", {.machine = "ai0=\x1b[2J\x1b[H"});
    EXPECT_EQ(r.status, 64);
    EXPECT_EQ(r.err,
              "kelm: echo: KELM_MACHINE in the environment: bad value '\\x1B[2J\\x1B[H' for machine setting "
              "'ai0' (takes VALUE)\n");
}

// A schedule lists its changes in the order of time, whichever key it is for.
TEST(Settings, ScheduleWhoseTimesGoBackwardsIsRefusedByEveryScheduleKey) {
    // A schedule is value@time steps joined by "/". A step may share the time of the one before it
    // but not precede it, so "0x01@100/0x02" fails: its second step falls back to 0. Taken as
    // milliseconds, the largest accepted time is the same 10,000,000 s that parse_seconds stops
    // at. The last row would wrap in a 64-bit picosecond count to 896,768,000, under one
    // millisecond, so the limit has to be checked before the multiplication.
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {
        {"di-on=0x01@500/0x02@100", false},
        {"com1-cts=off@500/on@100", false},
        {"enc1=100@500/200@100", false},
        {"di-on=0x01@100/0x02", false},  // a step without a time is at 0
        {"di-on=0x01@100/0x02@500", true},
        {"com1-cts=off@100/on@500", true},
        {"enc1=100@100/200@500", true},
        {"di-on=0x01@100/0x02@100", true},  // at the same moment: the later one stays
        {"com1-cts=off@100/on@100", true},
        {"enc1=100@100/200@100", true},
        // Within what the virtual clock counts, as for every other schedule.
        {"di-on=0x01@10000000000", true},
        {"di-on=0x01@10000000001", false},
        {"di-on=0x01@36893488147420", false},
    };
    for (const Case& c : cases) {
        sim::MachineDesc d;
        std::string err;
        // The accepted enc1 and di-on rows name no board, so apply judges only how a setting is
        // written. Whether the machine has the part is decided later, when a program is run.
        EXPECT_EQ(d.apply(c.text, &err), c.ok) << c.text << " " << err;
    }
}

// Collects the key names from help output in the order printed, skipping lines that don't begin
// with two spaces and "--". In "  --com3 none" the name starts at index 4 and the next space is at
// 8, which gives 4 characters, "com3". With no space after the name, the rest of the line is
// taken.
std::vector<std::string> help_keys(const std::string& out) {
    std::vector<std::string> keys;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("  --", 0) == 0) keys.push_back(line.substr(4, line.find(' ', 4) - 4));
    return keys;
}

TEST(Settings, ProgramHelpNamesTheKeysOfItsBoardAndItsOwn) {
    using Keys = std::vector<std::string>;
    struct Case {
        const char* program;
        const char* about;
        Keys keys;
    } cases[] = {
        {"Q962CNT",
         "Q962CNT: Q962 counts of the three axes",
         {"enc-board", "enc-cpld", "enc1", "enc1-signal", "enc1-index", "enc2", "enc2-signal", "enc2-index", "enc3",
          "enc3-signal", "enc3-index"}},
        {"Q961LINE",
         "Q961LINE: ",
         {"enc-board", "enc-cpld", "enc1", "enc1-signal", "enc1-index", "enc2", "enc2-signal", "enc2-index"}},
        {"Q724DEMO", "Q724DEMO: ", {"ai0", "ai1", "ai2", "ai3", "analog-eeprom", "mux-settle"}},
        {"Q231DEMO", "Q231DEMO: ", {"com3", "com3-uart"}},
        {"LED", "LED: blinks the LED", {"time-limit", "key-delay"}},
    };
    for (const Case& c : cases) {
        // With KELM_HELP set the run prints its help to standard output and ends with status 0, so
        // no scripted keys are needed.
        auto r = run_program(c.program, "", {.env = {"KELM_HELP=1"}});
        EXPECT_EQ(r.status, 0) << c.program << r.err;
        EXPECT_EQ(r.out.rfind(c.about, 0), 0u) << r.out;
        EXPECT_NE(r.out.find("\ndefault machine: "), std::string::npos) << r.out;
        // Comparing the whole list makes an extra key, an absent one or a changed order fail. The
        // board shapes the list: the Q962 program shows three axes, the Q961 program two.
        EXPECT_EQ(help_keys(r.out), c.keys) << r.out;
    }
}

// What a run gets without the option: the program's own machine first.
TEST(Settings, ProgramHelpShowsTheDefaultOfTheProgramsOwnMachine) {
    struct Case {
        const char* program;
        const char* line;
    } cases[] = {
        {"com2term",
         "  --com2 none|loopback|pty[:BAUD[:FMT]]|tcp:PORT[:BAUD[:FMT]]|module:ao|dio[:OPT...]  (default: "
         "module:ao:9600)\n"},
        {"Q233DEMO",
         "  --com4 none|loopback|pty[:BAUD[:FMT]]|tcp:PORT[:BAUD[:FMT]]|cross:N|rs485|module:ao|dio[:OPT...]  "
         "(default: loopback)\n"},
        {"com2term", "  --time-limit SECONDS  (default: 0)\n"},  // not its own: the kit's
    };
    for (const Case& c : cases) {
        auto r = run_program(c.program, "", {.env = {"KELM_HELP=1"}});
        EXPECT_EQ(r.status, 0) << c.program << r.err;
        // The expected line includes its closing newline, so the default must be the last thing on
        // it. com2term and Q233DEMO show defaults from their own machines.
        EXPECT_NE(r.out.find(c.line), std::string::npos) << c.program << "\n" << r.out;
    }
}

// This walks the table of keys itself, so a key added later without its values, default or help
// text fails here with its name in the message.
TEST(Settings, EveryKeyTellsItsValuesAndItsDefault) {
    for (const sim::KeyDef& k : sim::machine_keys()) {
        // The pointer is tested before the first character is read, so a null text and an empty
        // one both fail without a crash.
        EXPECT_TRUE(k.values && *k.values) << k.name;
        EXPECT_TRUE(k.def && *k.def) << k.name;
        EXPECT_TRUE(k.help && *k.help) << k.name;
    }
    auto r = run_program("echo", "", {.env = {"KELM_KEYS=1"}});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("  --time-limit SECONDS  (default: 0)\n"), std::string::npos) << r.out;
}

}  // namespace

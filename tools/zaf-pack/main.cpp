// zaf-pack: makes self-extracting files, changes them, and lists, tests and extracts them
// without running them. The command line is parsed here; each command lives in its own
// cmd_*.cpp.
#include <cstdio>
#include <sstream>

#include <CLI/CLI.hpp>

#include "archive_reader.h"
#include "commands.h"
#include "lzw_compress.h"
#include "piece_stream.h"
#include "platform/platform.h"
#include "tool_output.h"
#include "tool_status.h"

#ifndef ZAF_PACK_VERSION
// The value has to be a quoted string, because main joins it to "zaf-pack " as adjacent literals;
// a build that sets the macro must supply the quotes too.
#define ZAF_PACK_VERSION "unknown"
#endif

namespace {

// The closing newline matters: main prints its own sentence directly after this text, and
// collect_items ends its message with it.
const char* USAGE =
    "Usage: zaf-pack create OUT FILE|FOLDER... [--as NAME=FILE]... [options]\n"
    "       zaf-pack add SFX FILE|FOLDER... [--as NAME=FILE]... [-u] [--verify] [options]\n"
    "       zaf-pack delete SFX ENTRY|PATTERN... [--verify]\n"
    "       zaf-pack list SFX [--porcelain]\n"
    "       zaf-pack test SFX\n"
    "       zaf-pack extract SFX [ENTRY|PATTERN...] [-C DIR] [-k | --force] [-O] [-q | -v]\n"
    "       zaf-pack --help | --version\n";

// The statuses as the README's table gives them, in its words.
const char* FOOTER =
    "Exit status: 0 success, 1 usage error, 2 damage found, 3 unusable archive,\n"
    "4 refused its inputs or options, 5 a file could not be read or written,\n"
    "6 written with files skipped (each named in a warning), 20 out of memory,\n"
    "23 the null device could not be opened, 25 out of disk space or a file size limit\n"
    "reached, 130 interrupted,\n"
    "141 the reader of standard output went away (ended by SIGPIPE without a word; temporary files deleted).";

// The options by which create and add take their files: FILE arguments stored under their
// own names (mapped to DOS names when they are none), --as NAME=FILE, the method and the
// threads.
struct input_args {
    // CLI11 fills each list in its own order, so the order between FILE and --as arguments is not
    // visible here; collect_items recovers it.
    std::vector<std::string> files, renamed;
    // Both option pointers are set by add_input_options and belong to the CLI::App. They serve as
    // identities, compared with the entries of parse_order(), so they are valid only while the App
    // lives.
    CLI::Option* file_opt = nullptr;
    CLI::Option* as_opt = nullptr;
};

// CLI11 keeps references to the variables bound here and writes them during app.parse, so
// everything the pointers lead to must outlive the parse; main holds them as locals beside the
// App. Defaults are whatever the caller's structures already contain, since none are set here.
void add_input_options(CLI::App* cmd, input_args* a, folder_rules* folders, std::string* method, unsigned* jobs,
                       int* level) {
    a->file_opt = cmd->add_option(
        "FILE", a->files,
        "Files to store, each under its base name; a name that is no DOS 8.3 name, or that is a device name "
        "of DOS or Windows (CON, NUL, COM1 and the like, with any extension), is stored under a unique DOS "
        "name made from it, shown in the output. A folder stores its files, and a link to a file that file; "
        "its sub-folders and other links are skipped with a warning");
    // An option bound to a vector would otherwise go on taking the arguments after it. With one
    // value per --as, "--as A.TXT=x b.txt" leaves b.txt to be a FILE.
    a->as_opt = cmd->add_option("--as", a->renamed,
                                "Store FILE under the DOS 8.3 name NAME, which may not be a device name (may be given "
                                "many times)")
                    ->type_name("NAME=FILE")
                    ->allow_extra_args(false);
    cmd->add_flag("--flat", folders->flat,
                  "Store the files of each folder's whole tree, sorted and depth first, under their own names (a "
                  "name taken already gets a unique DOS name, shown)");
    cmd->add_flag("--strict", folders->strict,
                  "Refuse, with status 4, what would be skipped (sub-folders without --flat, links to no regular "
                  "file, devices, pipes and sockets in a folder)");
    cmd->add_option("--method", *method, "auto (the smaller of lzw and stored per file), lzw or stored")
        ->check(CLI::IsMember({"auto", "lzw", "stored"}));
    // The limits in the help are computed from the compressor's constants, so they follow a change
    // there; the shift by 20 turns bytes into MiB. The accepted range is a separate literal: 0 or
    // 257 ends the parse as a usage error.
    cmd->add_option("-j,--jobs", *jobs,
                    "Compress on this many threads (default: the cores zaf-pack may use), at most " +
                        std::to_string(lzwc::MAX_PIECES_READ - 1) +
                        "; the output is the same for any number. Files are compressed in pieces of " +
                        std::to_string(lzwc::PIECE_SIZE >> 20) + " MiB, at most " +
                        std::to_string(lzwc::MAX_PIECES_READ) + " read ahead and at most " +
                        std::to_string(lzwc::MAX_PIECES_IN_FLIGHT) +
                        " in flight (those compressed ahead keep only their output) whatever the "
                        "number, so that memory stays within 32 MiB")
        ->check(CLI::Range(1u, 256u));
    // The levels: the last one given counts, as with other compressors.
    auto level_flag = [cmd, level](const std::string& names, int value, const std::string& text) {
        // The inner lambda copies the level pointer and the value, because it runs during the
        // parse, when add_input_options and its locals are gone. trigger_on_parse runs it as each
        // flag is met, in command-line order; "-9 -1" therefore ends at FASTEST_LEVEL. Without it
        // the callbacks would wait until the arguments were read, and the order typed would be
        // lost.
        cmd->add_flag_callback(names, [level, value] { *level = value; }, text)
            ->trigger_on_parse()
            ->group("Levels (the output of each is the same for any -j, and the stub decodes them all)");
    };
    level_flag("-1,--fast", lzwc::FASTEST_LEVEL,
               "Compress fastest: every code the longest match the dictionary holds. The dictionary "
               "is reset when full, and from 4095 entries on at a checkpoint after an interval that cost "
               "more bits per byte than the dictionary's bytes so far, when a new one would have coded up "
               "to 4096 of its last bytes in under 15/16 of their bits; data that does not compress is "
               "stored");
    // Seven flags share one level, so -3 and -7 give the same output.
    level_flag("-2,-3,-4,-5,-6,-7,-8", lzwc::DEFAULT_LEVEL,
               "The default: each code looks one code ahead from the end of its longest match and "
               "one and two bytes before it, and takes the shorter string where the next code then "
               "reaches clearly further; the same resets and stored data as --fast");
    level_flag("-9,--best", lzwc::SMALLEST_LEVEL,
               "Compress smallest, and slowest: the look ahead of the default from up to eight "
               "places, and a new dictionary tried on up to 2048 bytes at every checkpoint");
}

// The entries to store, in the order the command line gives them.
bool collect_items(const CLI::App* cmd, const input_args& a, std::vector<create_item>* items) {
    // One cursor per list. For "a --as B=b c" the lists are files {a, c} and renamed {B=b}, and
    // parse_order gives file, as, file; taking the next element of the matching list each time
    // yields a, B=b, c.
    size_t next_file = 0, next_as = 0;
    // Options such as --method or -j also appear in this order; they match neither branch and are
    // passed over. The bounds tests keep a cursor from running past its list.
    for (const CLI::Option* o : cmd->parse_order()) {
        if (o == a.file_opt && next_file < a.files.size()) {
            // The command line takes "-0" or "-10" for a negative number, a FILE: it is a
            // level that does not exist (a file of that name can be given as ./-10).
            const std::string& file = a.files[next_file++];
            // Only a dash followed by nothing but digits is refused. A lone "-" has size 1 and
            // gets through as a FILE, and "./-10" begins with a dot.
            if (file.size() > 1 && file[0] == '-' && file.find_first_not_of("0123456789", 1) == std::string::npos) {
                fprintf(stderr, "ERROR: %s: no such level; the levels are -1 (--fast) to -9 (--best)\n",
                        printable(file).c_str());
                return false;
            }
            // The pair is path first, then entry name; an empty name marks a FILE for which the
            // user gave none.
            items->push_back({file, ""});
        } else if (o == a.as_opt && next_as < a.renamed.size()) {
            const std::string& text = a.renamed[next_as++];
            // The first "=" divides the text, so "A.TXT=x=y" stores the file x=y as A.TXT: a path
            // may contain the sign, a NAME cannot.
            size_t eq = text.find('=');
            // Refuses the three incomplete forms: no sign at all, "=file" with an empty name, and
            // "NAME=" with an empty path.
            if (eq == std::string::npos || eq == 0 || eq + 1 == text.size()) {
                fprintf(stderr, "ERROR: --as %s: give NAME=FILE, the entry name, \"=\" and the file to store\n",
                        printable(text).c_str());
                return false;
            }
            items->push_back({text.substr(eq + 1), text.substr(0, eq)});
        }
    }
    // Checked here and not with required() on FILE, since a command with only --as arguments is
    // valid.
    if (items->empty()) {
        fprintf(stderr, "ERROR: %s needs at least one FILE (or --as NAME=FILE) to store\n%s", cmd->get_name().c_str(),
                USAGE);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // Asked before a closed handle is opened on the null device: standard output that is to
    // carry the entries' bytes must not be the null device.
    bool output_closed = plat::standard_handle_closed(1);
    // This has to precede the opening of any other file. On POSIX systems an open takes the lowest
    // free descriptor, so with handle 1 or 2 closed an archive could receive that number, and
    // messages would be written into it.
    plat::ensure_standard_handles();
    plat::map_large_blocks();

    CLI::App app{"zaf-pack: create, change, list, test and extract self-extracting files", "zaf-pack"};
    app.set_version_flag("-V,--version", "zaf-pack " ZAF_PACK_VERSION);
    // Exactly one subcommand is accepted, which is what lets the end of main run extract without
    // testing for it.
    app.require_subcommand(1);
    app.footer(FOOTER);

    // The option structures start with their defaults and are overwritten only by the options
    // given.
    create_options create;
    input_args create_args;
    CLI::App* create_cmd = app.add_subcommand("create", "Write a self-extracting file holding the files");
    // Positionals are filled in the order they are declared. OUT must come before the call that
    // adds FILE, whose list takes all the remaining ones.
    create_cmd->add_option("OUT", create.out, "The self-extracting file to write")->required();
    add_input_options(create_cmd, &create_args, &create.folders, &create.method, &create.jobs, &create.level);
    CLI::Option* stub_opt = create_cmd->add_option("--stub", create.stub,
                           "The extraction program to copy (default: the target's, zaf-sfx beside zaf-pack, "
                           "else " ZAF_STUB_FROM_BINDIR "/zaf-sfx from it)");
    // --target and --stub are two ways to choose the same program, so giving both is a usage
    // error.
    create_cmd
        ->add_option("--target", create.target,
                     "The system the file runs on: dos (the stub zaf-sfx-dos.exe), linux (zaf-sfx) or "
                     "windows (zaf-sfx.exe), where that stub is at hand (default: this system)")
        ->check(CLI::IsMember({"dos", "linux", "windows"}))
        ->excludes(stub_opt);
    // The pointer is kept because its count is needed after the parse, to tell an empty banner
    // from none.
    CLI::Option* banner = create_cmd->add_option("--banner", create.banner, "Banner text, at most 255 bytes");
    CLI::Option* banner_file =
        create_cmd->add_option("--banner-file", create.banner_file, "Take the banner text from this file");
    // CLI11 records an exclusion on both options, so stating it once covers either order on the
    // command line.
    banner->excludes(banner_file);
    create_cmd->add_option("--name", create.name,
                           "Name under which the program looks for itself, a DOS 8.3 name that is no device name "
                           "(default: the file name of OUT when it is one)");
    create_cmd->add_flag("--no-zero-offset", create.no_zero_offset,
                         "Set the extract option so that entries at data offset 0 are passed over");
    create_cmd->add_flag("--no-clobber", create.no_clobber,
                         "Refuse when a file is there under OUT, instead of replacing it");

    add_options add;
    input_args add_args;
    CLI::App* add_cmd = app.add_subcommand(
        "add", "Add files to a self-extracting file; one whose entry name is there (in any case) replaces that entry");
    // SFX is declared before FILE for the same reason as OUT in create.
    add_cmd->add_option("SFX", add.archive, "The self-extracting file to change")->required();
    add_input_options(add_cmd, &add_args, &add.folders, &add.method, &add.jobs, &add.level);
    add_cmd->add_flag("-u,--update", add.update,
                      "Replace an entry only when the file is newer than the entry; files of new names are added");
    add_cmd->add_flag("--verify", add.verify,
                      "First test every entry that is kept, as test does, and change nothing when one fails");

    delete_options del;
    CLI::App* delete_cmd = app.add_subcommand("delete", "Take entries out of a self-extracting file");
    delete_cmd->add_option("SFX", del.archive, "The self-extracting file to change")->required();
    // Required here, unlike the ENTRY of extract: an empty selection there means every entry, and
    // here it must not.
    delete_cmd->add_option("ENTRY", del.select,
                           "The entries to take out: names or patterns with * and ?, without regard to case; each "
                           "must match one")
        ->required();
    delete_cmd->add_flag("--verify", del.verify,
                         "First test every entry that is kept, as test does, and change nothing when one fails");

    std::string list_path;
    bool porcelain = false;
    CLI::App* list_cmd = app.add_subcommand("list", "Show the banner and the directory of a self-extracting file");
    list_cmd->add_option("SFX", list_path, "The self-extracting file")->required();
    list_cmd->add_flag("--porcelain", porcelain,
                       "One line per entry for scripts, fields separated by tabs: name, original size, packed "
                       "size, method, time (seconds since 1970 UTC), CRC-16 in hex, extracted (yes or no)");

    std::string test_path;
    CLI::App* test_cmd =
        app.add_subcommand("test", "Decode every entry without writing anything and verify its size and CRC");
    test_cmd->add_option("SFX", test_path, "The self-extracting file")->required();

    extract_options extract;
    bool replace = false, quiet = false, verbose = false;
    CLI::App* extract_cmd = app.add_subcommand("extract", "Extract the entries without running the file");
    extract_cmd->add_option("SFX", extract.sfx, "The self-extracting file")->required();
    extract_cmd->add_option("ENTRY", extract.select,
                            "Extract only these entries: names or patterns with * and ?, without regard to case "
                            "(default: every entry)");
    extract_cmd->add_option("-C,--directory", extract.directory, "Extract into this directory (default: the current one)");
    // The pointer is needed so that -k and --force can each exclude this option.
    CLI::Option* replace_opt = extract_cmd->add_flag(
        "--replace", replace, "The default: an existing file is replaced by an entry's verified data, never by "
                              "corrupted data");
    CLI::Option* keep_opt =
        extract_cmd->add_flag("-k,--keep", extract.keep, "Never replace an existing file; say so for each entry");
    CLI::Option* force_opt =
        extract_cmd->add_flag("--force", extract.force, "Let corrupted data replace existing files too");
    // excludes() returns the option it was called on, so the chain bars -k with --force and with
    // --replace. The next line adds the remaining pair, leaving at most one of the three.
    keep_opt->excludes(force_opt)->excludes(replace_opt);
    force_opt->excludes(replace_opt);
    CLI::Option* stdout_opt = extract_cmd->add_flag(
        "-O,--to-stdout", extract.to_stdout,
        "Write the chosen entries' bytes to standard output, one after the other, and no file");
    // No file is written with -O, so the choices about existing files are refused beside it;
    // --replace, being the default, is still accepted.
    stdout_opt->excludes(keep_opt)->excludes(force_opt);
    CLI::Option* quiet_opt =
        extract_cmd->add_flag("-q,--quiet", quiet, "Show only errors and warnings, no line per entry");
    CLI::Option* verbose_opt = extract_cmd->add_flag(
        "-v,--verbose", verbose, "Also say where the entries go, each entry passed over, and a closing count");
    // With this exclusion the expression that picks the output level after the parse never meets
    // both flags set.
    quiet_opt->excludes(verbose_opt);

    // Must stay ahead of the code below, which reads argv[1]; with no arguments that pointer is
    // null.
    if (argc == 1) {
        fprintf(stderr, "%sA subcommand is required: create, add, delete, list, test or extract.\n"
                        "Run zaf-pack --help, or zaf-pack COMMAND --help, for the options.\n", USAGE);
        return TOOL_USAGE;
    }
    // CLI11 would only say that a command is required; name the word it did not know.
    bool known = false;
    // Only the first argument is compared, and the match is exact, case included.
    for (const CLI::App* sub : {create_cmd, add_cmd, delete_cmd, list_cmd, test_cmd, extract_cmd})
        known = known || sub->get_name() == argv[1];
    // Words beginning with a dash are left to CLI11, which handles --help and -V. An empty first
    // argument does not begin with one, so it is reported as an unknown command.
    if (argv[1][0] != '-' && !known) {
        fprintf(stderr, "ERROR: unknown command \"%s\"; the commands are create, add, delete, list, test and "
                        "extract\n"
                        "Run with --help for more information.\n", printable(argv[1]).c_str());
        return TOOL_USAGE;
    }
    try {
        // --help and --version also leave by this exception, so the handler serves success as well
        // as errors.
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11's errors repeat the arguments it could not take: they are shown as every
        // name is. The help and the version, texts of the tool's own, go out as they are.
        std::ostringstream out, err;
        // exit() sorts its text into the two streams and returns 0 for help and version. Its other
        // codes are CLI11's own and would not fit the table in FOOTER, so each of them becomes
        // TOOL_USAGE below.
        int status = app.exit(e, out, err);
        // Passed as an argument, not as the format, so that a percent sign in the text is printed
        // as it is.
        say("%s", out.str().c_str());
        fputs(printable(err.str(), true).c_str(), stderr);
        return status == 0 ? TOOL_OK : TOOL_USAGE;
    }
    // The count is 1 even for --banner "", so an explicitly empty banner is known to be given
    // although the string looks like the default.
    create.banner_given = banner->count() > 0;
    // With neither flag the level is NORMAL.
    extract.level = quiet ? QUIET : verbose ? VERBOSE : NORMAL;
    extract.output_closed = output_closed;

    if (*create_cmd) {
        // The list can be built only now, because parse_order() is filled by the parse.
        // collect_items has already printed its message when it returns false.
        if (!collect_items(create_cmd, create_args, &create.items)) return TOOL_USAGE;
        return run_create(create);
    }
    if (*add_cmd) {
        if (!collect_items(add_cmd, add_args, &add.items)) return TOOL_USAGE;
        return run_add(add);
    }
    if (*delete_cmd) return run_delete(del);
    if (*list_cmd) return run_list(list_path, porcelain ? LIST_PORCELAIN : LIST_HUMAN);
    if (*test_cmd) return run_test(test_path);
    // The other five commands have returned by now, and the parse accepts no call without a
    // command.
    return run_extract(extract);
}

// zaf-pack: makes self-extracting files, and lists, tests and extracts them without running
// them. The command line is parsed here; each command lives in its own cmd_*.cpp.
#include <cstdio>

#include <CLI/CLI.hpp>

#include "commands.h"
#include "platform/platform.h"
#include "tool_status.h"

#ifndef ZAF_PACK_VERSION
#define ZAF_PACK_VERSION "unknown"
#endif

int main(int argc, char** argv) {
    plat::ensure_standard_handles();

    CLI::App app{"zaf-pack: create, list, test and extract self-extracting files", "zaf-pack"};
    app.set_version_flag("--version", "zaf-pack " ZAF_PACK_VERSION);
    app.require_subcommand(1);
    app.footer("Exit status: 0 success, 1 usage error, 2 damage found, 3 unusable archive, 4 create refused\n"
               "its inputs, 5 a file could not be written, 20 out of memory, 25 out of disk space (extract),\n"
               "130 interrupted.");

    create_options create;
    CLI::App* create_cmd = app.add_subcommand("create", "Write a self-extracting file holding the files");
    create_cmd->add_option("OUT", create.out, "The self-extracting file to write")->required();
    create_cmd->add_option("FILE", create.files, "Files to store, each under its base name (a DOS 8.3 name)")
        ->required();
    create_cmd->add_option("--stub", create.stub, "The extraction program to copy (default: zaf-sfx beside zaf-pack)");
    CLI::Option* banner = create_cmd->add_option("--banner", create.banner, "Banner text, at most 255 bytes");
    CLI::Option* banner_file =
        create_cmd->add_option("--banner-file", create.banner_file, "Take the banner text from this file");
    banner->excludes(banner_file);
    create_cmd->add_option("--name", create.name,
                           "Name under which the program looks for itself, at most 12 characters "
                           "(default: the file name of OUT when it fits)");
    create_cmd->add_option("--method", create.method, "auto (the smaller of lzw and stored per file), lzw or stored")
        ->check(CLI::IsMember({"auto", "lzw", "stored"}));
    create_cmd->add_flag("--no-zero-offset", create.no_zero_offset,
                         "Set the extract option so that entries at data offset 0 are passed over");
    create_cmd->add_option("-j,--jobs", create.jobs,
                           "Compress on this many threads (default: the cores zaf-pack may use); the output "
                           "is the same for any number")
        ->check(CLI::Range(1u, 256u));

    std::string list_path;
    CLI::App* list_cmd = app.add_subcommand("list", "Show the banner and the directory of a self-extracting file");
    list_cmd->add_option("SFX", list_path, "The self-extracting file")->required();

    std::string test_path;
    CLI::App* test_cmd =
        app.add_subcommand("test", "Decode every entry without writing anything and verify its size and CRC");
    test_cmd->add_option("SFX", test_path, "The self-extracting file")->required();

    extract_options extract;
    CLI::App* extract_cmd = app.add_subcommand("extract", "Extract the entries without running the file");
    extract_cmd->add_option("SFX", extract.sfx, "The self-extracting file")->required();
    extract_cmd->add_option("-C,--directory", extract.directory, "Extract into this directory (default: the current one)");
    extract_cmd->add_flag("--force", extract.force, "Let corrupted data replace existing files too");

    // CLI11 would only say that a command is required; name the word it did not know.
    bool known = false;
    for (const CLI::App* sub : {create_cmd, list_cmd, test_cmd, extract_cmd})
        known = known || (argc > 1 && sub->get_name() == argv[1]);
    if (argc > 1 && argv[1][0] != '-' && !known) {
        fprintf(stderr, "ERROR: unknown command \"%s\"; the commands are create, list, test and extract\n"
                        "Run with --help for more information.\n", argv[1]);
        return TOOL_USAGE;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e) == 0 ? TOOL_OK : TOOL_USAGE;
    }
    create.banner_given = banner->count() > 0;

    if (*create_cmd) return run_create(create);
    if (*list_cmd) return run_list(list_path);
    if (*test_cmd) return run_test(test_path);
    return run_extract(extract);
}

// The program driver.
#include "driver/driver.h"

#include "archive/directory.h"
#include "archive/stub_settings.h"
#include "base/memory.h"
#include "base/messages.h"
#include "base/report.h"
#include "extract/channels.h"
#include "extract/extract.h"
#include "platform/platform.h"

// Runs the program from start-up to exit status. startup sets the message streams first, so that
// in a quiet run the later steps already write to the null stream, and then takes the tables, the
// temporary name and the buffers. zaf_main calls it before loading the directory, and extracts
// only after a yes.
void startup(bool quiet) {
    nul_stream = plat::open_null_stream();
    if (nul_stream == nullptr) fatal(quiet ? "" : msg::NULL_CHANNEL, STATUS_NO_NULL);
    if (quiet) {
        out_stream = nul_stream;
        err_stream = nul_stream;
        progress_stream = nul_stream;
    }
    take_directory_table();
    plat::install_interrupt(on_interrupt);
    make_temp_name();
    take_arena_and_buffers();
}

void zaf_main(int argc, char** argv) {
    plat::ensure_standard_handles();
    bool quiet = argc > 1 && argv[1][0] == '!';
    startup(quiet);

    char start[plat::PATH_ROOM];
    plat::start_path(argc > 0 ? argv[0] : nullptr, start);
    load_directory(start);

    char banner[BANNER_FIELD_SIZE];
    read_banner_text(banner);
    plat::write_text(out_stream, banner);
    plat::write_text(out_stream, msg::NOTICE);
    plat::write_text(out_stream, msg::CONTINUE);

    bool yes = true;
    // A quiet run, asked for by a first argument starting with '!', has out_stream equal to
    // nul_stream; it waits for no key and counts as a yes.
    if (out_stream != nul_stream) {
        int key = plat::read_key();
        yes = key == 'y' || key == 'Y';
    }
    if (yes) {
        plat::write_text(out_stream, "\n\n");
        extract_all();
    } else {
        plat::write_text(out_stream, "\n");
    }
    plat::exit_process(exit_status_from(error_total, warning_total));
}

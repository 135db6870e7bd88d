// zaf-pack create: a copy of the stub with its settings patched, then each file's stored
// bytes, the directory and the trailer, written to a temporary file beside the output and
// renamed over it only when complete. Every input the stub would refuse or mishandle is
// refused before anything is written.
#include <algorithm>
#include <cstdio>
#include <limits>

#include "archive/records.h"
#include "archive/stub_settings.h"
#include "archive_reader.h"
#include "commands.h"
#include "core_session.h"
#include "create_inputs.h"
#include "dos_name.h"
#include "entry_data.h"
#include "host_files.h"
#include "output_file.h"
#include "pack_entry.h"
#include "path_text.h"
#include "platform/platform.h"
#include "sfx_writer.h"
#include "stub_system.h"
#include "tool_output.h"
#include "tool_status.h"

namespace {

constexpr int64_t MAX_ARCHIVE_END = std::numeric_limits<int32_t>::max();

// Each message is shown whole as every name is: the paths in it come from the command line.
void say_error(const std::string& text) { fprintf(stderr, "ERROR: %s\n", printable(text).c_str()); }

// The stub's file name for a target: this system's is the tool's own name with zaf-pack
// replaced by zaf-sfx, so that zaf-pack.exe finds zaf-sfx.exe; the DOS stub is
// zaf-sfx-dos.exe, the others zaf-sfx and zaf-sfx.exe.
std::string stub_name_for(const std::string& self, const std::string& target) {
    if (target == "dos") return "zaf-sfx-dos.exe";
    if (target == "linux") return "zaf-sfx";
    if (target == "windows") return "zaf-sfx.exe";
    std::string name = base_name(self);
    size_t at = name.find("zaf-pack");
    return at == std::string::npos ? "zaf-sfx" : name.replace(at, 8, "zaf-sfx");
}

// Where the stub is looked for: beside the tool (a build directory, or a folder of both),
// then where an install puts it, ZAF_STUB_FROM_BINDIR from the tool's folder (../lib/zaf in
// the default layout; the build works it out from the install's folders).
std::string default_stub(const std::string& self, const std::string& target) {
    std::string beside = directory_of(self) + "/" + stub_name_for(self, target);
    std::string installed = directory_of(self) + "/" ZAF_STUB_FROM_BINDIR "/" + stub_name_for(self, target);
    plat::file_facts facts;
    if (!plat::file_info(beside.c_str(), &facts) && plat::file_info(installed.c_str(), &facts)) return installed;
    return beside;
}

// Reads a whole file through the platform layer; false when it cannot be read.
bool read_whole_file(const std::string& path, int64_t limit, sfxw::bytes* out) {
    plat::handle h = plat::open_read(path.c_str());
    if (h < 0) return false;
    out->clear();
    uint8_t chunk[65535];
    unsigned got;
    while ((got = plat::read(h, chunk, sizeof chunk)) > 0) {
        out->insert(out->end(), chunk, chunk + got);
        if (static_cast<int64_t>(out->size()) > limit) break;
    }
    plat::close(h);
    return true;
}

// The stub's bytes with the settings of the command line, and where they came from; false
// after a message.
bool prepare_stub(const create_options& opt, sfxw::bytes* stub, std::string* path_used) {
    std::string stub_path = opt.stub;
    if (stub_path.empty()) {
        char self[plat::PATH_ROOM];
        if (!plat::own_executable_path(self)) {
            say_error("cannot tell where zaf-pack lies to find the stub zaf-sfx beside it; give --stub PATH");
            return false;
        }
        stub_path = default_stub(self, opt.target);
    }
    *path_used = stub_path;
    plat::file_facts facts;
    if (!plat::file_info(stub_path.c_str(), &facts) || !facts.regular) {
        if (opt.stub.empty())
            say_error("stub " + stub_path + ": no such file, nor in " ZAF_STUB_FROM_BINDIR
                      "/ from there; give --stub PATH");
        else
            say_error("stub " + stub_path + ": no such file");
        return false;
    }
    if (!read_whole_file(stub_path, MAX_ARCHIVE_END, stub)) {
        say_error("stub " + stub_path + ": cannot be read");
        return false;
    }
    // A DOS program must bear a name DOS can run.
    if (system_of_stub(stub->data(), stub->size()) == stub_system::DOS && !is_dos_program_name(opt.out))
        fprintf(stderr, "WARNING: %s: DOS runs a program only under an 8.3 name ending in .EXE (such as SETUP.EXE)\n",
                printable(base_name(opt.out)).c_str());
    long block = sfxw::find_settings_block(*stub);
    if (block == -1) {
        say_error("stub " + stub_path + ": no settings block found; it is not a zaf-sfx stub");
        return false;
    }
    if (block == -2) {
        say_error("stub " + stub_path + ": more than one place looks like a settings block");
        return false;
    }
    const char* block_bytes = reinterpret_cast<const char*>(stub->data() + block);

    sfxw::settings s;
    s.extract_option = opt.no_zero_offset ? 'n' : 'y';
    if (opt.banner_given) {
        s.banner = opt.banner;
    } else if (!opt.banner_file.empty()) {
        sfxw::bytes text;
        if (!read_whole_file(opt.banner_file, BANNER_FIELD_SIZE, &text)) {
            say_error("banner file " + opt.banner_file + ": cannot be read");
            return false;
        }
        s.banner.assign(text.begin(), text.end());
    } else {
        s.banner = std::string(block_bytes + BANNER_OFFSET).substr(0, BANNER_FIELD_SIZE - 1);
    }
    if (s.banner.size() > static_cast<size_t>(BANNER_FIELD_SIZE - 1)) {
        say_error("the banner is longer than 255 bytes (" +
                  (opt.banner_given ? std::to_string(s.banner.size()) : "at least " + std::to_string(s.banner.size())) +
                  "); the stub cannot hold it");
        return false;
    }
    if (s.banner.find('\0') != std::string::npos) {
        say_error("the banner holds a NUL byte, which would end it early");
        return false;
    }

    // The program opens the stored name as a file of the current directory when its start
    // path fails it, and prints it: a plain DOS name that is no device's, as entry names are.
    if (!opt.name.empty()) {
        if (opt.name.size() > static_cast<size_t>(STORED_NAME_SIZE - 1)) {
            say_error("--name \"" + opt.name + "\" is longer than 12 characters");
            return false;
        }
        if (!is_file_name_everywhere(opt.name)) {
            say_error("--name " + name_refusal(opt.name));
            return false;
        }
        s.stored_name = opt.name;
    } else {
        std::string out_name = base_name(opt.out);
        if (is_file_name_everywhere(out_name))
            s.stored_name = out_name;
        else
            s.stored_name = std::string(block_bytes + STORED_NAME_OFFSET).substr(0, STORED_NAME_SIZE - 1);
    }
    std::string error;
    if (!sfxw::patch_settings(*stub, s, &error)) {
        say_error("stub " + stub_path + ": " + error);
        return false;
    }
    return true;
}

// OUT may be a new name or a regular file, never one of the files it is made from: the
// output replaces it in one rename.
bool check_output(const create_options& opt, const std::vector<input_file>& inputs, const std::string& stub_path) {
    if (!output_path_allowed(opt.out) || !output_is_no_input(opt.out, inputs)) return false;
    if (plat::kind_of_path(opt.out.c_str()) != plat::PATH_REGULAR) return true;
    if (!stub_path.empty() && plat::same_file(opt.out.c_str(), stub_path.c_str())) {
        say_error(opt.out + ": is the stub it is made from (" + stub_path + ")");
        return false;
    }
    if (!opt.banner_file.empty() && plat::same_file(opt.out.c_str(), opt.banner_file.c_str())) {
        say_error(opt.out + ": is the banner file (" + opt.banner_file + ")");
        return false;
    }
    return true;
}

}  // namespace

int run_create(const create_options& opt) {
    bool existed = plat::kind_of_path(opt.out.c_str()) != plat::PATH_ABSENT;
    if (existed && opt.no_clobber) {
        say_error(opt.out + ": a file is there already, which --no-clobber leaves as it is (zaf-pack add changes "
                            "an archive)");
        return TOOL_REFUSED;
    }
    std::vector<input_file> inputs;
    size_t skipped = 0;
    bool inputs_ok = gather_inputs(opt.items, opt.folders, &inputs, &skipped);
    sfxw::bytes stub;
    std::string stub_path;
    bool stub_ok = prepare_stub(opt, &stub, &stub_path);
    if (!check_output(opt, inputs, stub_path)) return TOOL_REFUSED;
    if (!inputs_ok || !stub_ok) return TOOL_REFUSED;

    output_file file;
    if (!begin_output(opt.out, &file)) return TOOL_WRITE_FAILED;

    int64_t total_input = 0;
    for (const input_file& in : inputs) total_input += in.size;
    progress_line progress;
    progress.shown = progress_wanted(total_input);

    if (!write_all(file.handle, stub.data(), stub.size()))
        return abandon(&file, &progress, write_failure(file), TOOL_WRITE_FAILED);
    int64_t position = static_cast<int64_t>(stub.size());
    int64_t directory_bytes = static_cast<int64_t>(inputs.size()) * DIR_ENTRY_SIZE + ARCHIVE_TRAILER_SIZE;

    // The entries' data go out one file at a time, each read and written in pieces; the
    // directory keeps only their records.
    entry_packing packing{&file, &progress, opt.method, opt.jobs > 0 ? opt.jobs : usable_cores(), opt.level,
                          MAX_ARCHIVE_END - directory_bytes};
    sfxw::archive layout;
    int64_t done = 0;
    for (size_t i = 0; i < inputs.size(); ++i) {
        show_progress(&progress, done, total_input, i + 1, inputs.size(), inputs[i].name, inputs[i].size);
        sfxw::entry e;
        int status = pack_entry(packing, inputs[i], "", &position, &e);
        if (status != TOOL_OK) return status;
        done += inputs[i].size;
        layout.entries.push_back(std::move(e));
    }
    clear_progress(&progress);
    if (plat::seek(file.handle, position, plat::FROM_START) != position)
        return abandon(&file, &progress, write_failure(file), TOOL_WRITE_FAILED);

    // With no stub and no data in the layout, the writer lays down the directory and trailer
    // alone; the records point at the data written above.
    sfxw::bytes tail = sfxw::build(layout);
    if (!write_all(file.handle, tail.data(), tail.size()))
        return abandon(&file, &progress, write_failure(file), TOOL_WRITE_FAILED);
    position += static_cast<int64_t>(tail.size());
    // Asked again at the end: a file may have come under the name while the output was made.
    if (opt.no_clobber && plat::kind_of_path(opt.out.c_str()) != plat::PATH_ABSENT)
        return abandon(&file, &progress,
                       opt.out + ": a file came there while it was made, which --no-clobber leaves as it is",
                       TOOL_REFUSED);
    if (!install_output(&file, &progress, position, "")) return TOOL_WRITE_FAILED;
    std::string notes;
    if (existed) notes = "replaced the file that was there";
    if (skipped > 0) notes += (notes.empty() ? "" : "; ") + skipped_note(skipped);
    if (!notes.empty()) notes = " (" + notes + ")";
    say("%s: %zu %s, %lld bytes%s\n", printable(opt.out).c_str(), inputs.size(),
        inputs.size() == 1 ? "entry" : "entries", static_cast<long long>(position), notes.c_str());
    return skipped > 0 ? TOOL_SKIPPED : TOOL_OK;
}

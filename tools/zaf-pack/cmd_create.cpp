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
#include "path_text.h"
#include "platform/platform.h"
#include "sfx_writer.h"
#include "stub_system.h"
#include "tool_status.h"

namespace {

constexpr int64_t MAX_ARCHIVE_END = std::numeric_limits<int32_t>::max();
constexpr int64_t PROGRESS_THRESHOLD = 4 * 1024 * 1024;   // inputs this large show progress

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

bool write_all(plat::handle h, const uint8_t* data, size_t size) {
    while (size > 0) {
        unsigned want = static_cast<unsigned>(size < 65535 ? size : 65535);
        unsigned put = plat::write(h, data, want);
        if (put == 0) return false;
        data += put;
        size -= put;
    }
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

struct output_file {
    std::string temp;
    plat::handle handle = -1;
};

// Creates the temporary file beside out, exclusively, under a name no other file has.
bool create_temp_beside(const std::string& out, output_file* file) {
    std::string prefix = directory_of(out) + "/." + base_name(out) + ".zaf-pack-";
    for (int n = 0; n < 1000; ++n) {
        file->temp = prefix + std::to_string(n);
        plat::create_result r = plat::create_exclusive(file->temp.c_str(), &file->handle);
        if (r == plat::CREATED) return true;
        if (r == plat::CREATE_FAILED) break;
    }
    say_error(out + ": cannot create a file in " + directory_of(out) + " (" + last_system_error() + ")");
    return false;
}

void discard(output_file* file) {
    if (file->handle >= 0) plat::close(file->handle);
    file->handle = -1;
    plat::remove_file(file->temp.c_str());
    set_tool_temp_file("");
}

// The text of a failed write of the output, with the system's reason (a full disk, a file
// size limit) and the file's own path.
std::string write_failure(const std::string& out, const std::string& temp) {
    return out + ": cannot write " + temp + " (" + last_system_error() + ")";
}

// The progress line on standard error; its width is kept, so that it can be wiped before
// anything else is shown on the terminal.
struct progress_line {
    bool shown = false;
    int width = 0;
};

void show_progress(progress_line* p, int64_t done, int64_t total, size_t index, size_t count, const std::string& name) {
    if (!p->shown) return;
    p->width = fprintf(stderr, "\rPacking %3d%%  (%zu of %zu) %-12s", static_cast<int>(done * 100 / total), index,
                       count, printable(name).c_str()) - 1;
    fflush(stderr);
}

void clear_progress(progress_line* p) {
    if (!p->shown || p->width <= 0) return;
    fprintf(stderr, "\r%*s\r", p->width, "");
    fflush(stderr);
    p->width = 0;
}

// The one way out of a create that has begun writing: the progress line wiped, the error
// said, the temporary output deleted, and the status returned for the caller to pass on.
int abandon(output_file* file, progress_line* progress, const std::string& error, int status) {
    clear_progress(progress);
    say_error(error);
    discard(file);
    return status;
}

// OUT may be a new name or a regular file, never one of the files it is made from: the
// output replaces it in one rename, and a device, a pipe or a link there would be replaced
// by a file too.
bool check_output(const create_options& opt, const std::vector<input_file>& inputs, const std::string& stub_path) {
    const char* out = opt.out.c_str();
    switch (plat::kind_of_path(out)) {
        case plat::PATH_ABSENT:
            return true;
        case plat::PATH_REGULAR:
            break;
        case plat::PATH_DIRECTORY:
            say_error(opt.out + ": is a directory");
            return false;
        case plat::PATH_LINK:
            say_error(opt.out + ": is a symbolic link; give the path of the file itself");
            return false;
        case plat::PATH_OTHER:
            say_error(opt.out + ": is not a regular file (a device, a pipe or a socket); it would be replaced");
            return false;
    }
    for (const input_file& in : inputs) {
        if (plat::same_file(out, in.path.c_str())) {
            say_error(opt.out + ": is also a file to pack (" + in.path + "); it would be replaced");
            return false;
        }
    }
    if (!stub_path.empty() && plat::same_file(out, stub_path.c_str())) {
        say_error(opt.out + ": is the stub it is made from (" + stub_path + ")");
        return false;
    }
    if (!opt.banner_file.empty() && plat::same_file(out, opt.banner_file.c_str())) {
        say_error(opt.out + ": is the banner file (" + opt.banner_file + ")");
        return false;
    }
    return true;
}

}  // namespace

int run_create(const create_options& opt) {
    std::vector<input_file> inputs;
    bool inputs_ok = gather_inputs(opt.items, &inputs);
    sfxw::bytes stub;
    std::string stub_path;
    bool stub_ok = prepare_stub(opt, &stub, &stub_path);
    if (!check_output(opt, inputs, stub_path)) return TOOL_REFUSED;
    if (!inputs_ok || !stub_ok) return TOOL_REFUSED;

    output_file file;
    if (!create_temp_beside(opt.out, &file)) return TOOL_WRITE_FAILED;
    set_tool_temp_file(file.temp);
    install_tool_interrupt();

    int64_t total_input = 0;
    for (const input_file& in : inputs) total_input += in.size;
    progress_line progress;
    progress.shown = total_input >= PROGRESS_THRESHOLD && plat::stderr_is_terminal();

    if (!write_all(file.handle, stub.data(), stub.size())) {
        return abandon(&file, &progress, write_failure(opt.out, file.temp), TOOL_WRITE_FAILED);
    }
    int64_t position = static_cast<int64_t>(stub.size());
    int64_t directory_bytes = static_cast<int64_t>(inputs.size()) * DIR_ENTRY_SIZE + ARCHIVE_TRAILER_SIZE;

    // The entries' data go out one file at a time, each read and written in pieces; the
    // directory keeps only their records.
    sfxw::archive layout;
    int64_t done = 0;
    unsigned threads = opt.jobs > 0 ? opt.jobs : usable_cores();
    for (size_t i = 0; i < inputs.size(); ++i) {
        const input_file& in = inputs[i];
        show_progress(&progress, done, total_input, i + 1, inputs.size(), in.name);
        streamed_entry data;
        stream_status st = write_entry_data(file.handle, position, MAX_ARCHIVE_END - directory_bytes - position,
                                            entry_source{in.path, in.examined}, opt.method, threads, opt.level, &data);
        switch (st) {
            case stream_status::OK:
                break;
            case stream_status::READ_FAILED:
                return abandon(&file, &progress, in.path + ": cannot be read", TOOL_WRITE_FAILED);
            case stream_status::CHANGED:
                return abandon(&file, &progress,
                               in.path + ": changed while it was read (its size, its times or the file itself are "
                                         "not what they were); pack it again when it is left alone",
                               TOOL_WRITE_FAILED);
            case stream_status::WRITE_FAILED:
                return abandon(&file, &progress, opt.out + ": cannot write " + file.temp + " (" + data.write_error + ")",
                               TOOL_WRITE_FAILED);
            case stream_status::TOO_LARGE:
                return abandon(&file, &progress,
                               in.path + ": the self-extracting file would reach 2 GiB, beyond what its positions can address",
                               TOOL_REFUSED);
        }
        sfxw::entry e;
        e.name = in.name;
        e.original_size = static_cast<int32_t>(in.size);
        e.mod_time = in.mod_time;
        e.method = data.method;
        e.crc = data.crc;
        e.packed_size = static_cast<int32_t>(data.packed_size);
        e.data_offset = static_cast<int32_t>(position);
        position += data.packed_size;
        done += in.size;
        // The line goes to standard output, the progress to standard error: on one terminal
        // the progress line is wiped first, so that the two do not run into each other.
        clear_progress(&progress);
        printf("%-12s  %10lld -> %10lld  %s%s\n", printable(in.name).c_str(), static_cast<long long>(in.size),
               static_cast<long long>(data.packed_size), e.method == METHOD_LZW ? "lzw" : "stored",
               in.mapped ? ("  from " + printable(in.path)).c_str() : "");
        fflush(stdout);
        layout.entries.push_back(std::move(e));
    }
    clear_progress(&progress);
    if (plat::seek(file.handle, position, plat::FROM_START) != position) {
        return abandon(&file, &progress, write_failure(opt.out, file.temp), TOOL_WRITE_FAILED);
    }

    // With no stub and no data in the layout, the writer lays down the directory and trailer
    // alone; the records point at the data written above.
    sfxw::bytes tail = sfxw::build(layout);
    if (!write_all(file.handle, tail.data(), tail.size())) {
        return abandon(&file, &progress, write_failure(opt.out, file.temp), TOOL_WRITE_FAILED);
    }
    position += static_cast<int64_t>(tail.size());
    plat::close(file.handle);
    file.handle = -1;

    plat::make_executable(file.temp.c_str());
    plat::file_facts facts;
    if (!plat::replace_file(file.temp.c_str(), opt.out.c_str()) || !plat::file_info(opt.out.c_str(), &facts) ||
        facts.size != position) {
        return abandon(&file, &progress, opt.out + ": cannot be replaced", TOOL_WRITE_FAILED);
    }
    set_tool_temp_file("");
    printf("%s: %zu %s, %lld bytes\n", printable(opt.out).c_str(), inputs.size(),
           inputs.size() == 1 ? "entry" : "entries", static_cast<long long>(position));
    return TOOL_OK;
}

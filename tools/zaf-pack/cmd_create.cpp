// zaf-pack create: a copy of the stub with its settings patched, then each file's stored
// bytes, the directory and the trailer, written to a temporary file beside the output and
// renamed over it only when complete. Every input the stub would refuse or mishandle is
// refused before anything is written.
#include <algorithm>
#include <cstdio>
#include <limits>

#include "archive/records.h"
#include "archive/stub_settings.h"
#include "commands.h"
#include "core_session.h"
#include "dos_name.h"
#include "entry_stream.h"
#include "platform/platform.h"
#include "sfx_writer.h"
#include "tool_status.h"

namespace {

constexpr int64_t MAX_FILE_SIZE = int64_t{1} << 31;       // 2 GiB: sizes are signed 32-bit
constexpr int64_t MAX_ARCHIVE_END = std::numeric_limits<int32_t>::max();
constexpr int64_t PROGRESS_THRESHOLD = 4 * 1024 * 1024;   // inputs this large show progress

struct input_file {
    std::string path;
    std::string name;  // the entry name: the path's last component
    int64_t size;
    int32_t mod_time;
};

void say_error(const std::string& text) { fprintf(stderr, "ERROR: %s\n", text.c_str()); }

// The position of the last separator at or before end, or npos.
size_t last_separator(const std::string& path, size_t end) {
    for (size_t i = std::min(end, path.size() - 1) + 1; i-- > 0;)
        if (plat::is_path_separator(path[i])) return i;
    return std::string::npos;
}

std::string base_name(const std::string& path) {
    size_t end = path.size();
    while (end > 0 && plat::is_path_separator(path[end - 1])) --end;
    if (end == 0) return path.empty() ? path : path.substr(0, 1);
    size_t slash = last_separator(path, end - 1);
    size_t start = slash == std::string::npos ? 0 : slash + 1;
    return path.substr(start, end - start);
}

std::string directory_of(const std::string& path) {
    size_t slash = path.empty() ? std::string::npos : last_separator(path, path.size() - 1);
    if (slash == std::string::npos) return ".";
    return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

// The stub beside the tool: the tool's own file name with zaf-pack replaced by zaf-sfx, so
// that zaf-pack.exe finds zaf-sfx.exe.
std::string stub_beside(const std::string& self) {
    std::string name = base_name(self);
    size_t at = name.find("zaf-pack");
    name = at == std::string::npos ? "zaf-sfx" : name.replace(at, 8, "zaf-sfx");
    return directory_of(self) + "/" + name;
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

// The checks of the command line and the inputs; refusals name what is refused.
bool check_inputs(const create_options& opt, std::vector<input_file>* inputs) {
    bool ok = true;
    if (opt.files.size() > static_cast<size_t>(MAX_ENTRIES)) {
        say_error("too many files: " + std::to_string(opt.files.size()) + ", a self-extracting file holds at most " +
                  std::to_string(MAX_ENTRIES));
        return false;
    }
    for (const std::string& path : opt.files) {
        input_file in{path, base_name(path), 0, 0};
        plat::file_facts facts;
        if (!plat::file_info(path.c_str(), &facts)) {
            say_error(path + ": no such file");
            ok = false;
            continue;
        }
        if (!facts.regular) {
            say_error(path + ": not a regular file");
            ok = false;
            continue;
        }
        if (!is_dos_name(in.name)) {
            say_error(path + ": \"" + in.name +
                      "\" is not a plain DOS file name (1 to 8 characters, optionally a dot and 1 to 3 more; "
                      "letters, digits and ! # $ % & ' ( ) - @ ^ _ ` { } ~)");
            ok = false;
        }
        if (facts.size >= MAX_FILE_SIZE) {
            say_error(path + ": " + std::to_string(facts.size) + " bytes; files of 2 GiB or more cannot be stored");
            ok = false;
        }
        if (facts.mod_time < std::numeric_limits<int32_t>::min() || facts.mod_time > std::numeric_limits<int32_t>::max()) {
            say_error(path + ": its modification time lies outside the years 1901 to 2038 that an entry can hold");
            ok = false;
        }
        for (const input_file& earlier : *inputs) {
            if (same_dos_name(earlier.name, in.name)) {
                say_error(path + ": its name \"" + in.name + "\" is already taken by " + earlier.path +
                          " (DOS names ignore case)");
                ok = false;
                break;
            }
        }
        in.size = facts.size;
        in.mod_time = static_cast<int32_t>(facts.mod_time);
        inputs->push_back(in);
    }
    return ok;
}

// The stub's bytes with the settings of the command line, and where they came from; false
// after a message.
bool prepare_stub(const create_options& opt, sfxw::bytes* stub, std::string* path_used) {
    std::string stub_path = opt.stub;
    if (stub_path.empty()) {
        std::string self = plat::own_executable_path();
        if (self.empty()) {
            say_error("cannot tell where zaf-pack lies to find the stub zaf-sfx beside it; give --stub PATH");
            return false;
        }
        stub_path = stub_beside(self);
    }
    *path_used = stub_path;
    plat::file_facts facts;
    if (!plat::file_info(stub_path.c_str(), &facts) || !facts.regular) {
        say_error("stub " + stub_path + ": no such file");
        return false;
    }
    if (!read_whole_file(stub_path, MAX_ARCHIVE_END, stub)) {
        say_error("stub " + stub_path + ": cannot be read");
        return false;
    }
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

    if (!opt.name.empty()) {
        if (opt.name.size() > static_cast<size_t>(STORED_NAME_SIZE - 1)) {
            say_error("--name \"" + opt.name + "\" is longer than 12 characters");
            return false;
        }
        s.stored_name = opt.name;
    } else {
        std::string out_name = base_name(opt.out);
        if (out_name.size() <= static_cast<size_t>(STORED_NAME_SIZE - 1))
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
    say_error(out + ": cannot create a file in " + directory_of(out));
    return false;
}

void discard(output_file* file) {
    if (file->handle >= 0) plat::close(file->handle);
    file->handle = -1;
    plat::remove_file(file->temp.c_str());
    set_tool_temp_file("");
}

// The one way out of a create that has begun writing: the progress line ended, the error
// said, the temporary output deleted, and the status returned for the caller to pass on.
int abandon(output_file* file, bool progress_shown, const std::string& error, int status) {
    if (progress_shown) fputc('\n', stderr);
    say_error(error);
    discard(file);
    return status;
}

void show_progress(bool shown, int64_t done, int64_t total, size_t index, size_t count, const std::string& name) {
    if (!shown) return;
    fprintf(stderr, "\rPacking %3d%%  (%zu of %zu) %-12s", static_cast<int>(done * 100 / total), index, count,
            name.c_str());
    fflush(stderr);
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
    bool inputs_ok = check_inputs(opt, &inputs);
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
    bool progress = total_input >= PROGRESS_THRESHOLD && plat::stderr_is_terminal();

    if (!write_all(file.handle, stub.data(), stub.size())) {
        return abandon(&file, false, opt.out + ": cannot write " + file.temp + " (disk full?)", TOOL_WRITE_FAILED);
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
        show_progress(progress, done, total_input, i + 1, inputs.size(), in.name);
        streamed_entry data;
        stream_status st = write_entry_data(file.handle, position, MAX_ARCHIVE_END - directory_bytes - position,
                                            entry_source{in.path, in.size, in.mod_time}, opt.method, threads, &data);
        switch (st) {
            case stream_status::OK:
                break;
            case stream_status::READ_FAILED:
                return abandon(&file, progress, in.path + ": cannot be read", TOOL_WRITE_FAILED);
            case stream_status::CHANGED:
                return abandon(&file, progress,
                               in.path + ": changed while it was read (its size or modification time is not what it "
                                         "was); pack it again when it is left alone",
                               TOOL_WRITE_FAILED);
            case stream_status::WRITE_FAILED:
                return abandon(&file, progress, opt.out + ": cannot write " + file.temp + " (disk full?)",
                               TOOL_WRITE_FAILED);
            case stream_status::TOO_LARGE:
                return abandon(&file, progress,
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
        printf("%-12s  %10lld -> %10lld  %s\n", in.name.c_str(), static_cast<long long>(in.size),
               static_cast<long long>(data.packed_size), e.method == METHOD_LZW ? "lzw" : "stored");
        layout.entries.push_back(std::move(e));
    }
    if (progress) fprintf(stderr, "\r%*s\r", 40, "");
    if (plat::seek(file.handle, position, plat::FROM_START) != position) {
        return abandon(&file, false, opt.out + ": cannot write " + file.temp + " (disk full?)", TOOL_WRITE_FAILED);
    }

    // With no stub and no data in the layout, the writer lays down the directory and trailer
    // alone; the records point at the data written above.
    sfxw::bytes tail = sfxw::build(layout);
    if (!write_all(file.handle, tail.data(), tail.size())) {
        return abandon(&file, false, opt.out + ": cannot write " + file.temp + " (disk full?)", TOOL_WRITE_FAILED);
    }
    position += static_cast<int64_t>(tail.size());
    plat::close(file.handle);
    file.handle = -1;

    plat::make_executable(file.temp.c_str());
    plat::file_facts facts;
    if (!plat::replace_file(file.temp.c_str(), opt.out.c_str()) || !plat::file_info(opt.out.c_str(), &facts) ||
        facts.size != position) {
        return abandon(&file, false, opt.out + ": cannot be replaced", TOOL_WRITE_FAILED);
    }
    set_tool_temp_file("");
    printf("%s: %zu %s, %lld bytes\n", opt.out.c_str(), inputs.size(), inputs.size() == 1 ? "entry" : "entries",
           static_cast<long long>(position));
    return TOOL_OK;
}

// Running the DOS cases under DOSBox.
#include "dos/dosbox.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "kit/files.h"
#include "process/harness.h"

namespace dosbox {

namespace fs = std::filesystem;

namespace {

// Runs one helper program to its end. The environment is fixed rather than inherited, so the
// host's locale and mtools settings can't change output that is parsed below. argv[0] has to be
// the full path that which() returns.
proc::run_result tool(const std::vector<std::string>& argv, int timeout = 60) {
    proc::run_options o;
    o.program = argv[0];
    o.argv = argv;
    o.input = proc::stdin_kind::DEV_NULL;
    o.timeout_seconds = timeout;
    std::vector<std::string> env = {"PATH=/usr/bin:/bin:/usr/sbin:/sbin", "MTOOLS_SKIP_CHECK=1", "LANG=C"};
    o.env = env;
    return proc::run(o);
}

// Looks through a fixed list of folders instead of PATH and returns the first match, or an empty
// string, which available() takes as missing. /usr/games is where some Linux distributions put
// dosbox.
std::string which(const std::string& name) {
    for (const char* dir : {"/usr/bin/", "/bin/", "/usr/sbin/", "/sbin/", "/usr/games/"}) {
        std::string p = std::string(dir) + name;
        if (fs::exists(p)) return p;
    }
    return "";
}

std::string read_text(const std::string& path) {
    bytes b = kit::read_file(path);
    return std::string(b.begin(), b.end());
}

}  // namespace

bool available() { return !which("dosbox").empty() && !which("mcopy").empty() && !which("mkfs.fat").empty(); }

// Leaves *results untouched on a timeout. Otherwise it holds one entry for each case, in the order
// of cases, so a caller may use the same index for both.
bool run(const std::string& root, const std::string& runner, const std::vector<script_case>& cases,
         const std::string& floppy_a, const std::string& floppy_b, std::vector<case_result>* results,
         int timeout_seconds) {
    fs::create_directories(root + "/IN");
    fs::create_directories(root + "/R");
    fs::create_directories(root + "/HOME");
    fs::copy_file(runner, root + "/RUN.EXE", fs::copy_options::overwrite_existing);
    std::string script;
    for (const script_case& c : cases) {
        // The runner splits a line at spaces, so an empty field would shift those after it: "-"
        // holds the place.
        std::string input = "-";
        if (!c.console) {
            input = "C:\\IN\\" + c.name + ".IN";
            kit::write_file(root + "/IN/" + c.name + ".IN", bytes(c.input.begin(), c.input.end()));
        }
        // With name C04, no keep and the tail "!", this gives "C04 C:\W\C04 C:\IN\C04.IN - -
        // C:\W\C04\T.EXE !". Only the tail may contain spaces, being the rest of the line. The
        // runner reads the script in a single call of at most 16383 bytes, so all the lines
        // together must fit in that.
        script += c.name + " " + c.dir + " " + input + " " + (c.keep.empty() ? "-" : c.keep) + " " + c.ctrl_c + " " +
                  c.program + (c.tail.empty() ? "" : " " + c.tail) + "\r\n";
    }
    kit::write_file(root + "/CASES.TXT", bytes(script.begin(), script.end()));

    // No sound, no window; as fast as the host goes; conventional memory left as DOS has it,
    // with neither expanded memory nor upper memory blocks to change where blocks go.
    std::string conf =
        "[sdl]\nfullscreen=false\noutput=surface\n"
        "[dosbox]\nmemsize=16\n"
        "[cpu]\ncore=normal\ncputype=386\ncycles=max\n"
        "[mixer]\nnosound=true\n"
        "[speaker]\npcspeaker=false\ntandy=off\n"
        "[dos]\nxms=true\nems=false\numb=false\n"
        "[autoexec]\n"
        "mount c \"" + root + "\"\n";
    // [autoexec] is the last section, so lines appended from here on run as DOS commands in this
    // order: the drives must be there before RUN.EXE starts.
    if (!floppy_a.empty()) conf += "imgmount a \"" + floppy_a + "\" -t floppy\n";
    if (!floppy_b.empty()) conf += "imgmount b \"" + floppy_b + "\" -t floppy\n";
    conf += "c:\nRUN.EXE C:\\CASES.TXT\nexit\n";
    kit::write_file(root + "/DOSBOX.CNF", bytes(conf.begin(), conf.end()));

    proc::run_options o;
    o.program = which("dosbox");
    o.argv = {o.program, "-conf", root + "/DOSBOX.CNF", "-noconsole", "-exit"};
    o.input = proc::stdin_kind::DEV_NULL;
    o.timeout_seconds = timeout_seconds;
    // DOSBox keeps its own settings under HOME: the scratch folder's, not the user's.
    o.env = std::vector<std::string>{"HOME=" + root + "/HOME", "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy",
                                     "PATH=/usr/bin:/bin", "LANG=C"};
    o.cwd = root;
    proc::run_result r = proc::run(o);
    // Written before the timeout check, so that a run that hung leaves its log too.
    kit::write_file(root + "/DOSBOX.LOG", bytes(r.out.begin(), r.out.end()));
    if (r.timed_out) return false;

    results->clear();
    for (const script_case& c : cases) {
        case_result cr;
        std::string base = root + "/R/" + c.name;
        // The runner creates the .ST file before it starts the program and fills it afterwards: an
        // existing but empty one belongs to a case that began and did not finish.
        cr.ran = fs::exists(base + ".ST");
        cr.status = read_text(base + ".ST");
        while (!cr.status.empty() && (cr.status.back() == '\n' || cr.status.back() == '\r')) cr.status.pop_back();
        cr.out = read_text(base + ".OUT");
        cr.err = read_text(base + ".ERR");
        results->push_back(cr);
    }
    return true;
}

// mkfs.fat -C refuses to create an image over an existing file, hence the removal first.
bool make_floppy(const std::string& image, unsigned kilobytes) {
    fs::remove(image);
    return tool({which("mkfs.fat"), "-C", image, std::to_string(kilobytes)}).status == 0;
}

// mcopy takes its data from a host file, so they pass through one beside the image, removed
// whether or not the copy worked. "::" stands for the image named by -i.
bool floppy_put(const std::string& image, const std::string& dos_path, const bytes& data) {
    std::string tmp = image + ".put";
    kit::write_file(tmp, data);
    bool ok = tool({which("mcopy"), "-o", "-i", image, tmp, "::" + dos_path}).status == 0;
    fs::remove(tmp);
    return ok;
}

bool floppy_mkdir(const std::string& image, const std::string& dos_path) {
    return tool({which("mmd"), "-i", image, "::" + dos_path}).status == 0;
}

bool floppy_read_only(const std::string& image, const std::string& dos_path) {
    return tool({which("mattrib"), "-i", image, "+r", "::" + dos_path}).status == 0;
}

// Goes one level deep: a subfolder is created empty on the host, not descended into. A failed copy
// ends the loop and leaves the files copied so far.
bool floppy_get_folder(const std::string& image, const std::string& dos_path, const std::string& host_dir) {
    fs::remove_all(host_dir);
    fs::create_directories(host_dir);
    proc::run_result list = tool({which("mdir"), "-b", "-i", image, "::" + dos_path});
    if (list.status != 0) return false;
    std::istringstream lines(list.out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty()) continue;
        // "::/C19/SMALL.TXT"; folders end with a slash.
        if (line.back() == '/') {
            // The closing slash goes first, or rfind would stop at it and give an empty name:
            // "::/C18/SUB.TXT/" becomes "SUB.TXT".
            std::string name = line.substr(0, line.size() - 1);
            fs::create_directories(host_dir + "/" + name.substr(name.rfind('/') + 1));
            continue;
        }
        std::string name = line.substr(line.rfind('/') + 1);
        if (tool({which("mcopy"), "-n", "-i", image, line, host_dir + "/" + name}).status != 0) return false;
    }
    return true;
}

// An empty result means no letters were shown, which is also what no output from mattrib gives, as
// its status isn't looked at.
std::string floppy_attributes(const std::string& image, const std::string& dos_path) {
    proc::run_result r = tool({which("mattrib"), "-i", image, "::" + dos_path});
    // "  R      ::/C17/A.TXT": the letters before the path.
    std::string text = r.out.substr(0, r.out.find("::"));
    std::string letters;
    for (char c : text)
        if (c != ' ' && c != '\n') letters += c;
    return letters;
}

}  // namespace dosbox

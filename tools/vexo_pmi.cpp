// vexo-pmi: writes a sample part and prints the contents of kernel save files.

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "kepxpmi/kepxpmi.hxx"
#include "model_report.hxx"
#include "sample_part.hxx"

namespace {

constexpr const char* program_help =
    "Usage: vexo-pmi <command> [options]\n"
    "       vexo-pmi --version\n"
    "\n"
    "Commands:\n"
    "  demo [--assembly] [--out FILE] [--save-version N] [--binary]\n"
    "                    save a sample part (or a flattened assembly), read it back and\n"
    "                    compare\n"
    "  dump FILE         print the header and every entity of a file ('-': standard input)\n"
    "  help [COMMAND]    print this help or a command's\n"
    "\n"
    "Options:\n"
    "  --help     print this help\n"
    "  --version  print the versions of the program and of the libraries\n"
    "\n"
    "Save files end in .vxt (text form) or .vxb (binary form); dump tells the form from the\n"
    "file's first bytes, whatever its name.\n"
    "Run 'vexo-pmi <command> --help' for a command's options.\n"
    "Exit status: 0 success, 1 unreadable or malformed file, 2 usage error, 3 internal error\n"
    "(the libraries kept memory that the run should have released).\n";

constexpr const char* demo_help =
    "Usage: vexo-pmi demo [--assembly] [--out FILE] [--save-version N] [--binary]\n"
    "\n"
    "Builds a sample part (a body with faces and edges carrying the PMI root attribute, named\n"
    "attributes of every kind, a collection, and display properties with two leaders and text\n"
    "properties), saves it, reads it back, prints both models, what the file does not hold\n"
    "(the extended info attribute is never saved; display properties, leaders and text\n"
    "properties are saved from version 1600 on) and whether saving the read model again gives\n"
    "the same bytes.\n"
    "\n"
    "With --assembly it builds an assembly instead, placing a plate twice and annotating\n"
    "each placement apart (datums, a tolerance with its frame, a note, a roughness symbol, a\n"
    "captured view), flattens it into one body and does the same with that body: the PMI is\n"
    "on the flattened faces, the datums stand on them and the view shows the copies.\n"
    "\n"
    "Options:\n"
    "  --assembly        the flattened assembly instead of the sample part\n"
    "  --out FILE        file to write (default: vexo-demo.vxt, or vexo-demo.vxb with\n"
    "                    --binary, in the current directory)\n"
    "  --save-version N  save version, major * 100 + minor, such as 3500 or 1600\n"
    "                    (default: the current version, 3500)\n"
    "  --binary          write the binary form instead of the text form\n"
    "  --help            print this help\n";

constexpr const char* dump_help =
    "Usage: vexo-pmi dump FILE\n"
    "\n"
    "Reads FILE, in the text or the binary form, with the kernel's restore and prints its\n"
    "header (form, version, entity count, top-level count, product id, release, date), every\n"
    "entity with its index, class, identifier chain, tag, references and attributes, and the\n"
    "restore's warnings. FILE may be a pipe or a FIFO; '-' reads standard input.\n"
    "\n"
    "Options:\n"
    "  --help  print this help\n";

// A fixed date makes the demo's file, and so its output, the same on every run.
constexpr const char* demo_date = "Thu Jan 01 00:00:00 2026";

int usage_error(const std::string& message, const char* command = nullptr) {
    std::fprintf(stderr, "vexo-pmi: %s; try 'vexo-pmi %s%s--help'\n", message.c_str(),
                 command != nullptr ? command : "", command != nullptr ? " " : "");
    return 2;
}

int file_error(const std::string& file, const std::string& message) {
    std::fprintf(stderr, "vexo-pmi: %s: %s\n", file.c_str(), message.c_str());
    return 1;
}

// What is left of the file, read to its end.
bool read_rest(FILE* file, std::string& bytes) {
    bytes.clear();
    char buffer[1 << 14];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.append(buffer, n);
    return std::ferror(file) == 0;
}

bool read_back(FILE* file, std::string& bytes) {
    std::rewind(file);
    return read_rest(file, bytes);
}

std::string joined(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items)
        text += (text.empty() ? "" : ", ") + item;
    return text;
}

// The entities of one model, lost when the command ends whichever way it does.
struct owned_model {
    ENTITY_LIST top_level;
    owned_model() = default;
    owned_model(const owned_model&) = delete;
    owned_model& operator=(const owned_model&) = delete;
    ~owned_model() { delete_model(top_level); }
};

int run_demo(const std::string& path, int version, logical text_mode,
             outcome (*build)(ENTITY_LIST&)) {
    if (version != 0) {
        const outcome set = api_save_version(version / 100, version % 100);
        if (!set.ok())
            return usage_error(set.error_message(), "demo");
    }
    FileInfo info;
    info.set_product_id("vexo-pmi demo");
    info.set_date(demo_date);
    api_set_file_info(info);

    owned_model written;
    const outcome built = build(written.top_level);
    if (!built.ok())
        return file_error(path, std::string("building the model: ") + built.error_message());

    std::string first;
    {
        FILE* file = std::fopen(path.c_str(), "w+b");
        if (file == nullptr)
            return file_error(path, std::strerror(errno));
        const outcome saved = api_save_entity_list(file, text_mode, written.top_level);
        const bool was_read = saved.ok() && read_back(file, first);
        std::fclose(file);
        if (!saved.ok())
            return file_error(path, saved.error_message());
        if (!was_read)
            return file_error(path, "reading the saved file back failed");
    }
    std::printf("Saved %s: %s form, version %d, %zu bytes\n", path.c_str(),
                text_mode ? "text" : "binary", get_save_version_number(), first.size());

    owned_model read;
    {
        FILE* file = std::fopen(path.c_str(), "rb");
        if (file == nullptr)
            return file_error(path, std::strerror(errno));
        const outcome restored = api_restore_entity_list(file, text_mode, read.top_level);
        std::fclose(file);
        if (!restored.ok())
            return file_error(path, restored.error_message());
        for (const std::string& warning : restored.warnings())
            std::printf("warning: %s\n", warning.c_str());
    }
    FileInfo header;
    api_get_file_info(header);
    std::printf("Read %s: version %d, %d entities, %d top-level\n\n", path.c_str(),
                header.version(), header.entity_count(), read.top_level.count());

    print_summary(stdout, "Written model", written.top_level);
    std::printf("\n");
    print_summary(stdout, "Read model", read.top_level);
    std::printf("\n");

    const left_out_entities left_out = find_left_out(written.top_level);
    if (!left_out.never_saved.empty())
        std::printf("Not written, never saved: %s\n", joined(left_out.never_saved).c_str());
    if (!left_out.by_version.empty())
        std::printf("Not written, not savable at version %d: %s\n", get_save_version_number(),
                    joined(left_out.by_version).c_str());

    // Same version and header data: a faithful read saves to the very same bytes. What the file
    // does not hold is in neither save.
    std::string second;
    {
        FILE* file = std::tmpfile();
        if (file == nullptr)
            return file_error("temporary file", std::strerror(errno));
        const outcome saved = api_save_entity_list(file, text_mode, read.top_level);
        const bool was_read = saved.ok() && read_back(file, second);
        std::fclose(file);
        if (!saved.ok())
            return file_error(path, std::string("saving the read model: ") + saved.error_message());
        if (!was_read)
            return file_error("temporary file", "reading the second save back failed");
    }
    if (second == first && left_out.by_version.empty()) {
        std::printf("Equal: yes, the read model saves to the same %zu bytes\n", first.size());
        return 0;
    }
    // The model is as the version can hold it: only what it cannot is missing.
    if (second == first) {
        std::printf(
            "Equal: in part, the read model saves to the same %zu bytes but lacks the %zu "
            "entities that version %d cannot hold\n",
            first.size(), left_out.by_version.size(), get_save_version_number());
        return 0;
    }
    const auto differ = std::mismatch(first.begin(), first.end(), second.begin(), second.end());
    std::printf("Equal: no, the read model saves to %zu bytes, differing from byte %td on\n",
                second.size(), differ.first - first.begin());
    return file_error(path, "the read model does not save to the bytes of the file");
}

// The binary form starts with its magic; anything else is read as text, whose reader says
// what is wrong with it.
logical is_text_form(const std::string& bytes) {
    static const char binary_magic[8] = {'V', 'E', 'X', 'O', 'B', 'I', 'N', '\0'};
    return bytes.compare(0, sizeof binary_magic, binary_magic, sizeof binary_magic) == 0 ? FALSE
                                                                                         : TRUE;
}

// The whole of FILE, or of standard input for "-", read in one pass: a pipe or a FIFO cannot be
// rewound, so the form is told from these bytes and the restore reads them from memory. Answers
// what went wrong, or "".
std::string read_input(const std::string& path, std::string& bytes) {
    const bool is_stdin = path == "-";
    FILE* file = is_stdin ? stdin : std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return std::strerror(errno);
    std::string error;
    struct stat status;
    if (fstat(fileno(file), &status) == 0 && S_ISDIR(status.st_mode))
        error = "is a directory";
    else if (!read_rest(file, bytes))
        error = std::strerror(errno);
    if (!is_stdin)
        std::fclose(file);
    return error;
}

int run_dump(const std::string& path) {
    const std::string name = path == "-" ? "standard input" : path;
    std::string bytes;
    const std::string unreadable = read_input(path, bytes);
    if (!unreadable.empty())
        return file_error(name, unreadable);
    FILE* file = fmemopen(bytes.data(), bytes.size(), "rb");
    if (file == nullptr)
        return file_error(name, std::strerror(errno));
    owned_model model;
    const logical text_mode = is_text_form(bytes);
    const outcome restored = api_restore_entity_list(file, text_mode, model.top_level);
    std::fclose(file);
    if (!restored.ok())
        return file_error(name, restored.error_message());
    FileInfo header;
    api_get_file_info(header);
    std::printf("File %s (%s form)\n", name.c_str(), text_mode ? "text" : "binary");
    print_dump(stdout, header, model.top_level);
    if (!restored.warnings().empty()) {
        std::printf("Warnings\n");
        for (const std::string& warning : restored.warnings())
            std::printf("  %s\n", warning.c_str());
    }
    return 0;
}

bool is_help(const std::string& arg) {
    return arg == "--help" || arg == "-h";
}

int demo_command(const std::vector<std::string>& args) {
    std::string path;
    int version = 0;
    logical text_mode = TRUE;
    outcome (*build)(ENTITY_LIST&) = build_sample_part;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (is_help(arg)) {
            std::fputs(demo_help, stdout);
            return 0;
        }
        if (arg == "--binary") {
            text_mode = FALSE;
            continue;
        }
        if (arg == "--assembly") {
            build = build_flattened_assembly;
            continue;
        }
        if (arg != "--out" && arg != "--save-version")
            return usage_error(
                (arg[0] == '-' ? "unknown option '" : "unexpected argument '") + arg + "'", "demo");
        if (i + 1 == args.size())
            return usage_error("option " + arg + " needs a value", "demo");
        const std::string& value = args[++i];
        if (arg == "--out") {
            path = value;
            continue;
        }
        const char* end = value.data() + value.size();
        const auto parsed = std::from_chars(value.data(), end, version);
        if (value.empty() || parsed.ec != std::errc() || parsed.ptr != end || version <= 0)
            return usage_error("--save-version needs a number such as 3500, not '" + value + "'",
                               "demo");
    }
    if (path.empty())
        path = text_mode ? "vexo-demo.vxt" : "vexo-demo.vxb";
    return run_demo(path, version, text_mode, build);
}

int dump_command(const std::vector<std::string>& args) {
    std::vector<std::string> files;
    for (const std::string& arg : args) {
        if (is_help(arg)) {
            std::fputs(dump_help, stdout);
            return 0;
        }
        if (arg.size() > 1 && arg[0] == '-')
            return usage_error("unknown option '" + arg + "'", "dump");
        files.push_back(arg);
    }
    if (files.size() != 1)
        return usage_error(files.empty() ? "dump needs a FILE" : "dump takes one FILE", "dump");
    return run_dump(files[0]);
}

int print_version() {
    std::printf("vexo-pmi %s\n", VEXO_PMI_VERSION);
    std::printf("libraries: KEPXVexoPMIEntities %s, vexo_kernel %s\n", VEXO_PMI_VERSION,
                VEXO_PMI_VERSION);
    std::printf("save files: writes version %d, reads versions %d to %d\n", VEXO_CURRENT_VERSION,
                VEXO_OLDEST_READABLE_VERSION, VEXO_CURRENT_VERSION);
    return 0;
}

int help_command(const std::vector<std::string>& args) {
    if (args.size() > 1)
        return usage_error("help takes one COMMAND, not " + std::to_string(args.size()));
    const std::string topic = args.empty() ? "help" : args[0];
    if (topic == "help" || is_help(topic)) {
        std::fputs(program_help, stdout);
        return 0;
    }
    if (topic == "demo")
        return demo_command({"--help"});
    if (topic == "dump")
        return dump_command({"--help"});
    return usage_error("no help on '" + topic + "': there is no such command");
}

int run(const std::vector<std::string>& args) {
    if (args.empty())
        return usage_error("missing command");
    const std::string& command = args[0];
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (is_help(command))
        return help_command({});
    if (command == "--version")
        return print_version();
    if (command == "help")
        return help_command(rest);
    if (command == "demo")
        return demo_command(rest);
    if (command == "dump")
        return dump_command(rest);
    return usage_error((command[0] == '-' ? "unknown option '" : "unknown command '") + command +
                       "'");
}

}  // namespace

int main(int argc, char** argv) {
    // Blocks the libraries hold for their whole life are there before the first command.
    const long blocks_at_start = mmgr_live_blocks();
    int status = run(std::vector<std::string>(argv + 1, argv + argc));
    api_prune_history();
    const long blocks_left = mmgr_live_blocks() - blocks_at_start;
    if (blocks_left != 0) {
        std::fprintf(stderr, "vexo-pmi: internal error: %ld kernel memory blocks not released\n",
                     blocks_left);
        status = 3;
    }
    std::fflush(stdout);
    return status;
}

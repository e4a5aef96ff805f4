// vexo-pmi: writes a sample part; prints, converts, checks and draws the PMI of save files.

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "annotation_sheet.hxx"
#include "kepxpmi/kepxpmi.hxx"
#include "model_compare.hxx"
#include "model_io.hxx"
#include "model_json.hxx"
#include "model_report.hxx"
#include "model_view.hxx"
#include "progress.hxx"
#include "sample_part.hxx"

namespace {

// Printed by help_command. A new command or option has to be entered here by hand, since nothing
// derives this text from the command table or from the option sets given to parse_command.
constexpr const char* program_help =
    "Usage: vexo-pmi <command> [options]\n"
    "       vexo-pmi --version\n"
    "\n"
    "Commands:\n"
    "  demo [--assembly] [--out FILE] [--save-version N] [--binary]\n"
    "                    save a sample part (or a flattened assembly), read it back and\n"
    "                    compare\n"
    "  dump FILE [--json]\n"
    "                    print the PMI of a file by the model entity that carries it, its\n"
    "                    captured views and the rest of its model ('-': standard input)\n"
    "  convert IN OUT --save-version N [--text|--binary]\n"
    "                    write a file at another version; list what that version cannot hold\n"
    "  check FILE        save a file again at its version, read that back and compare\n"
    "  sheet FILE --svg OUT\n"
    "                    draw the annotations of a file on a sheet, in SVG\n"
    "  help [COMMAND]    print this help or a command's\n"
    "\n"
    "Options:\n"
    "  --quiet    (dump, convert, check, sheet) say nothing of progress\n"
    "  --help     print this help\n"
    "  --version  print the versions of the program and of the libraries\n"
    "\n"
    "Save files end in .vxt (text form) or .vxb (binary form); the commands tell the form from\n"
    "the file's first bytes, whatever its name. A file that takes more than a second to read or\n"
    "write shows the progress on stderr.\n"
    "Run 'vexo-pmi <command> --help' for a command's options.\n"
    "Exit status: 0 success, 1 unreadable or malformed file, 2 usage error, 3 internal error\n"
    "(the libraries kept memory that the run should have released), 4 check found differences.\n";

// Each command's help is passed to parse_command along with the options it accepts; the two have
// to be kept in step.
constexpr const char* demo_help =
    "Usage: vexo-pmi demo [--assembly] [--out FILE] [--save-version N] [--binary]\n"
    "\n"
    "Builds a sample part: a body with faces and edges, named attributes of every kind, a\n"
    "collection, and PMI of every class attached as an application attaches it. Saves it, reads\n"
    "it back, prints both models, what the file does not hold (the extended info attribute is\n"
    "never saved; the PMI classes are saved from version 1600 on, captured views from 2000 on)\n"
    "and whether saving the read model again gives the same bytes.\n"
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
    "Usage: vexo-pmi dump FILE [--json] [--quiet]\n"
    "\n"
    "Reads FILE, in the text or the binary form, with the kernel's restore and prints its\n"
    "header (form, version, entity count, top-level count, product id, release, date); its PMI,\n"
    "grouped by the model entity that carries it, each object below the one that holds it; its\n"
    "captured views; the rest of its model in file order; and the restore's warnings. Each\n"
    "entity shows its record index, class, identifier chain, tag, owner, fields and attributes.\n"
    "FILE may be a pipe or a FIFO; '-' reads standard input.\n"
    "\n"
    "Options:\n"
    "  --json   print the same as one JSON document (docs/vexo-pmi.md gives its schema)\n"
    "  --quiet  say nothing of progress\n"
    "  --help   print this help\n";

constexpr const char* convert_help =
    "Usage: vexo-pmi convert IN OUT --save-version N [--text|--binary] [--quiet]\n"
    "\n"
    "Reads IN, of any version and either form, and writes it to OUT at version N as the\n"
    "library's records write it: what the older layout cannot hold is dropped. Reads OUT back,\n"
    "compares it with IN entity by entity and lists on stderr what was lost: entities that\n"
    "version N does not save, and fields that it does not hold or holds otherwise. IN may be\n"
    "'-' for standard input.\n"
    "\n"
    "Options:\n"
    "  --save-version N  the version to write, major * 100 + minor, such as 1600 or 3500\n"
    "  --text            write the text form\n"
    "  --binary          write the binary form (default: the form that OUT's name ends in,\n"
    "                    .vxt or .vxb, else the form of IN)\n"
    "  --quiet           say nothing of progress\n"
    "  --help            print this help\n";

constexpr const char* check_help =
    "Usage: vexo-pmi check FILE [--quiet]\n"
    "\n"
    "Reads FILE, saves it again at the file's own version and in its form, reads that back and\n"
    "compares the two models entity by entity. Prints \"lossless\" when they are equal (exit\n"
    "status 0), else the first differences (exit status 4): entities that the save leaves out,\n"
    "fields that differ, and what the second reading holds in addition.\n"
    "\n"
    "Options:\n"
    "  --quiet  say nothing of progress\n"
    "  --help   print this help\n";

constexpr const char* sheet_help =
    "Usage: vexo-pmi sheet FILE --svg OUT [--quiet]\n"
    "\n"
    "Draws the annotations of FILE on a sheet, written to OUT in SVG: feature control frames\n"
    "with their characteristic symbol, tolerance, modifiers and datum compartments; datum\n"
    "feature and datum target symbols; dimensions with their tolerances; roughness symbols;\n"
    "text and flag notes. They are grouped and labelled by the model entity that carries them,\n"
    "and the captured views are listed with the annotations they show.\n"
    "\n"
    "Options:\n"
    "  --svg OUT  the SVG file to write\n"
    "  --quiet    say nothing of progress\n"
    "  --help     print this help\n";

// A fixed date makes the demo's file, and so its output, the same on every run.
constexpr const char* demo_date = "Thu Jan 01 00:00:00 2026";

// Returns the status for a usage error, so that callers can report and return in one statement.
// With command "dump" the hint reads 'vexo-pmi dump --help'; without a command it reads 'vexo-pmi
// --help'.
int usage_error(const std::string& message, const char* command = nullptr) {
    std::fprintf(stderr, "vexo-pmi: %s; try 'vexo-pmi %s%s--help'\n", message.c_str(),
                 command != nullptr ? command : "", command != nullptr ? " " : "");
    return 2;
}

// Returns 1, the status for a file that could not be read, written or processed, for the caller to
// pass on.
int file_error(const std::string& file, const std::string& message) {
    std::fprintf(stderr, "vexo-pmi: %s: %s\n", file.c_str(), message.c_str());
    return 1;
}

// Puts the separator before every item but the first, so an empty list gives an empty string.
std::string joined(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items)
        text += (text.empty() ? "" : ", ") + item;
    return text;
}

const char* form_name(logical text_mode) {
    return text_mode ? "text" : "binary";
}

// `version` serves only the messages here: save_bytes is not given it and saves at the version set
// beforehand through api_save_version, or at the default. The caller therefore has to pass the
// version that is really in force.
int run_demo(const std::string& path, int version, logical text_mode,
             outcome (*build)(ENTITY_LIST&)) {
    FileInfo info;
    info.set_product_id("vexo-pmi demo");
    info.set_date(demo_date);
    // Set once, ahead of both saves below, so that the product id and date cannot make their bytes
    // differ.
    api_set_file_info(info);

    // The written model stays alive to the end of the function, since the summary and the search
    // for left-out entities still need it after the file has been read back.
    owned_model written;
    const outcome built = build(written.top_level);
    if (!built.ok())
        return file_error(path, std::string("building the model: ") + built.error_message());

    // The sample part is read and written in a moment: nothing to say of progress.
    progress silent(false);
    std::string first;
    // The save goes to memory first: `first` is both what is written to the file and what the
    // second save is compared with.
    std::string error = save_bytes(written.top_level, text_mode, "saving " + path, silent, first);
    if (error.empty())
        error = write_file(path, first);
    if (!error.empty())
        return file_error(path, error);
    std::printf("Saved %s: %s form, version %d, %zu bytes\n", path.c_str(), form_name(text_mode),
                version, first.size());

    restored_model read;
    // The file just written, whatever its name: '-' is a file here, as --out wrote it.
    error = restore_file(path, silent, read, false);
    if (!error.empty())
        return file_error(path, error);
    for (const std::string& warning : read.warnings)
        std::printf("warning: %s\n", warning.c_str());
    std::printf("Read %s: version %d, %d entities, %d top-level\n\n", path.c_str(),
                read.header.version(), read.header.entity_count(), read.model.top_level.count());

    print_summary(stdout, "Written model", written.top_level);
    std::printf("\n");
    print_summary(stdout, "Read model", read.model.top_level);
    std::printf("\n");

    // Sorts what is missing into two kinds. Entities that are never saved do not affect the
    // verdict below, while those that only this version cannot hold turn a full "yes" into "in
    // part".
    const left_out_entities left_out = find_left_out(written.top_level);
    if (!left_out.never_saved.empty())
        std::printf("Not written, never saved: %s\n", joined(left_out.never_saved).c_str());
    if (!left_out.by_version.empty())
        std::printf("Not written, not savable at version %d: %s\n", version,
                    joined(left_out.by_version).c_str());

    // Same version and header data: a faithful read saves to the very same bytes. What the file
    // does not hold is in neither save.
    std::string second;
    error = save_bytes(read.model.top_level, text_mode, "saving again", silent, second);
    if (!error.empty())
        return file_error(path, "saving the read model: " + error);
    // Three outcomes follow: the same bytes with nothing dropped for the version, the same bytes
    // with something dropped, and different bytes. The first two are a success, because dropping
    // what an older version cannot hold is expected.
    if (second == first && left_out.by_version.empty()) {
        std::printf("Equal: yes, the read model saves to the same %zu bytes\n", first.size());
        return 0;
    }
    // The model is as the version can hold it: only what it cannot is missing.
    if (second == first) {
        std::printf(
            "Equal: in part, the read model saves to the same %zu bytes but lacks the %zu "
            "entities that version %d cannot hold\n",
            first.size(), left_out.by_version.size(), version);
        return 0;
    }
    // The form of mismatch with both ends stops at the shorter range, so saves of different
    // lengths are compared without reading past either. The offset counts from 0; when one save is
    // a prefix of the other, it is the length of the shorter one.
    const auto differ = std::mismatch(first.begin(), first.end(), second.begin(), second.end());
    std::printf("Equal: no, the read model saves to %zu bytes, differing from byte %td on\n",
                second.size(), differ.first - first.begin());
    return file_error(path, "the read model does not save to the bytes of the file");
}

// Restores the file, builds a view of its model and prints that view as text or as JSON. The view
// is made from the entities held in `file`, which is declared first and so outlives it.
int run_dump(const std::string& path, bool json, bool quiet) {
    progress progress(!quiet);
    restored_model file;
    const std::string error = restore_file(path, progress, file);
    if (!error.empty())
        return file_error(file.name, error);
    progress.start("walking the model of " + file.name);
    const model_view view(file.model.top_level);
    progress.finish();
    // The named object lives until the function returns, so the step covers whichever of the two
    // outputs is printed.
    const progress::step printing(progress, "printing the model of " + file.name);
    if (!json) {
        print_dump(stdout, file, view);
        return 0;
    }
    write_dump_json(stdout, file, view);
    return 0;
}

// The limit holds for one call over all kinds together: when a check finds 40 lost entities, the
// changed, gained and new ones appear only in the counts by class.
constexpr std::size_t differences_shown = 40;

// Lines of differences, the first `differences_shown` of them; then how many more, by class.
void print_differences(FILE* out,
                       const std::vector<std::pair<const char*, const std::string*>>& lines) {
    // A map keeps the classes in alphabetical order, so the closing line comes out the same for
    // the same differences.
    std::map<std::string, std::size_t> more;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto& [kind, line] = lines[i];
        if (i < differences_shown) {
            // An empty label prints the line alone; a label such as "lost" is followed by a colon.
            std::fprintf(out, "  %s%s%s\n", kind, *kind != '\0' ? ": " : "", line->c_str());
            continue;
        }
        // "$20 text on $4 face: ..." counts as one more text.
        const std::size_t space = line->find(' ');
        // In "$20 text on $4 face: ..." the first space is at 3 and the next delimiter at 8, which
        // leaves the four characters "text". If no delimiter follows, substr takes the rest of the
        // line.
        const std::size_t end = line->find_first_of(" :", space + 1);
        ++more[line->substr(space + 1, end - space - 1)];
    }
    if (more.empty())
        return;
    std::string counts;
    for (const auto& [name, count] : more)
        counts += (counts.empty() ? "" : ", ") + std::to_string(count) + " " + name;
    // Reached only when lines went past the limit, so the subtraction cannot wrap: 45 lines give 5
    // more.
    std::fprintf(out, "  (%zu more: %s)\n", lines.size() - differences_shown, counts.c_str());
}

// What a model read back from OUT lacks of the model read from IN, on stderr.
void report_losses(const std::string& in, int version, const model_differences& differences) {
    // Holds pointers into the lists of `differences`, which therefore must stay unchanged until
    // the lines are printed.
    std::vector<std::pair<const char*, const std::string*>> lines;
    // Only losses and changed fields are gathered. What the second model has in addition is not
    // reported for a conversion, unlike in run_check.
    for (const auto* kind : {&differences.lost, &differences.changed}) {
        for (const std::string& line : *kind)
            lines.emplace_back("", &line);
    }
    if (lines.empty())
        return;
    // The losses go to stderr, apart from the "Converted" line on stdout.
    std::fprintf(stderr, "vexo-pmi: version %d does not hold all of %s; lost:\n", version,
                 in.c_str());
    print_differences(stderr, lines);
}

// The form that OUT's name asks for, else IN's.
logical output_form(const std::string& out, logical input_text_mode) {
    const auto ends_with = [&out](const char* suffix) {
        const std::size_t n = std::strlen(suffix);
        // The length test has to come first: for a name shorter than the suffix the subtraction
        // would wrap and compare would throw. The match is case-sensitive, so "PART.VXB" does not
        // ask for the binary form.
        return out.size() >= n && out.compare(out.size() - n, n, suffix) == 0;
    };
    if (ends_with(".vxb"))
        return FALSE;
    if (ends_with(".vxt"))
        return TRUE;
    return input_text_mode;
}

// The header data that a save of a file's model keeps: its product id and date. The release
// text is the kernel's own for the version written, as an application's save would write it.
void keep_file_info(const FileInfo& header) {
    FileInfo info;
    info.set_product_id(header.product_id());
    info.set_date(header.date());
    // Applies to the saves that follow, so this function has to run before save_bytes.
    api_set_file_info(info);
}

// `form`: 1 text, 0 binary, -1 as OUT's name or IN say.
int run_convert(const std::string& in, const std::string& out, int version, int form, bool quiet) {
    // The steps run in a fixed order: read IN, take a view of it, save to memory, read those bytes
    // back, write OUT, compare. The version to write is already set by the caller; `version` is
    // used here only in messages.
    progress progress(!quiet);
    restored_model input;
    std::string error = restore_file(in, progress, input);
    if (!error.empty())
        return file_error(input.name, error);
    // The fields as read: the save may build infos on demand in the model it writes.
    progress.start("walking the model of " + input.name);
    const model_view before(input.model.top_level);
    progress.finish();
    // An explicit form wins; only -1 lets the suffix of OUT decide, and then the form of IN.
    const logical text_mode =
        form >= 0 ? (form == 1 ? TRUE : FALSE) : output_form(out, input.text_mode);
    keep_file_info(input.header);
    std::string bytes;
    error = save_bytes(input.model.top_level, text_mode, "saving " + out, progress, bytes);
    if (!error.empty())
        return file_error(out, error);
    restored_model output;
    // The bytes are read back from memory before OUT is written, so a save that cannot be restored
    // fails without touching an existing OUT.
    error = restore_bytes(bytes, text_mode, "reading " + out + " back", progress, output);
    if (!error.empty())
        return file_error(out, "reading the converted file back: " + error);
    error = write_file(out, bytes);
    if (!error.empty())
        return file_error(out, error);
    std::printf(
        "Converted %s (%s form, version %d) to %s (%s form, version %d): %d entities, "
        "%zu bytes\n",
        input.name.c_str(), form_name(input.text_mode), input.header.version(), out.c_str(),
        form_name(text_mode), version, output.header.entity_count(), bytes.size());
    progress.start("comparing " + out + " with " + input.name);
    // The second view is a temporary that lasts until the comparison returns; the differences hold
    // strings of their own and can be used after it is gone.
    const model_differences differences =
        compare_models(before, model_view(output.model.top_level));
    progress.finish();
    report_losses(input.name, version, differences);
    // Losses do not change the exit status: a conversion that drops entities has still succeeded.
    return 0;
}

// The round trip stays in memory and writes no file. Both sides of the comparison are views of
// restored models, so a difference comes from the save and the second reading.
int run_check(const std::string& path, bool quiet) {
    progress progress(!quiet);
    restored_model file;
    std::string error = restore_file(path, progress, file);
    if (!error.empty())
        return file_error(file.name, error);
    progress.start("walking the model of " + file.name);
    // Taken ahead of the save, for the reason given in run_convert: the save may add to the model
    // it writes.
    const model_view first(file.model.top_level);
    progress.finish();
    const int version = file.header.version();
    // Splits major * 100 + minor: 1605 becomes major 16 and minor 5. It has to come before
    // save_bytes, which takes no version of its own.
    api_save_version(version / 100, version % 100);
    keep_file_info(file.header);
    std::string bytes;
    error = save_bytes(file.model.top_level, file.text_mode, "saving " + file.name + " again",
                       progress, bytes);
    if (!error.empty())
        return file_error(file.name, "saving the model again: " + error);
    restored_model again;
    error = restore_bytes(bytes, file.text_mode, "reading the new save", progress, again);
    if (!error.empty())
        return file_error(file.name, "reading the model saved again: " + error);
    progress.start("comparing the new save with " + file.name);
    const model_differences differences = compare_models(first, model_view(again.model.top_level));
    progress.finish();
    // Leaves the line open; either "lossless" or the number of differences completes it.
    std::printf("%s: %s form, version %d, %d entities: ", file.name.c_str(),
                form_name(file.text_mode), version, file.header.entity_count());
    if (differences.empty()) {
        std::printf("lossless\n");
        return 0;
    }
    std::vector<std::pair<const char*, const std::string*>> lines;
    // The order of the kinds decides which lines are printed in full, as only the first ones are.
    // Entries of `added` are labelled "new".
    for (const auto& [kind, list] :
         {std::pair<const char*, const std::vector<std::string>*>{"lost", &differences.lost},
          {"changed", &differences.changed},
          {"gained", &differences.gained},
          {"new", &differences.added}}) {
        for (const std::string& line : *list)
            lines.emplace_back(kind, &line);
    }
    // Counts all the lines, including those that print_differences only sums up by class.
    std::printf("%zu differences when saved again and read back\n", lines.size());
    print_differences(stdout, lines);
    // Differences have a status of their own, so that a script can tell them from a file that
    // could not be read, which gives 1.
    return 4;
}

// Draws the whole sheet in memory and writes it only when it is complete. Read errors name the
// input file and write errors name the SVG file.
int run_sheet(const std::string& path, const std::string& svg, bool quiet) {
    progress progress(!quiet);
    restored_model file;
    std::string error = restore_file(path, progress, file);
    if (!error.empty())
        return file_error(file.name, error);
    progress.start("drawing the annotations of " + file.name);
    const model_view view(file.model.top_level);
    const annotation_sheet sheet = draw_sheet(file, view);
    progress.finish();
    error = write_file(svg, sheet.svg);
    if (!error.empty())
        return file_error(svg, error);
    std::printf("Drew %s: %zu annotations on %zu carriers, %zu captured views\n", svg.c_str(),
                sheet.annotations, sheet.carriers, sheet.views);
    return 0;
}

bool is_help(const std::string& arg) {
    // Takes the short form too, so "-h" works wherever "--help" does.
    return arg == "--help" || arg == "-h";
}

// The arguments of a command: its files, and the options it knows given with or without a
// value.
struct command_args {
    // In the order given, which matters to convert: the first is IN and the second OUT.
    std::vector<std::string> files;
    // Keyed by the option with its dashes, as in "--out"; the flags are stored the same way, so
    // lookups must include them.
    std::map<std::string, std::string> values;
    std::set<std::string> flags;
    bool has(const char* flag) const { return flags.count(flag) != 0; }
};

// Reads a command's arguments; answers the exit status when the command is not to run: 0 after
// its help, 2 after a usage error.
std::optional<int> parse_command(const char* command, const std::vector<std::string>& args,
                                 const std::set<std::string>& flags,
                                 const std::set<std::string>& valued, const char* help,
                                 command_args& parsed) {
    // Arguments are handled from left to right and the first help or error ends the loop. "FILE
    // --help" prints the help, but "--bogus --help" is a usage error, because the unknown option
    // comes first.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (is_help(arg)) {
            std::fputs(help, stdout);
            return 0;
        }
        // A lone "-" has fewer than two characters and so counts as a file, which lets it stand
        // for standard input. An empty argument is a file as well, and the size test keeps arg[0]
        // from being looked at.
        if (arg.size() < 2 || arg[0] != '-') {
            parsed.files.push_back(arg);
        } else if (flags.count(arg) != 0) {
            parsed.flags.insert(arg);
        } else if (valued.count(arg) != 0) {
            // An option with a value takes the next argument whatever it looks like: in "--out
            // --help" the file is named "--help". Only the end of the list leaves it without one.
            // The form "--out=FILE" is not recognised.
            if (i + 1 == args.size())
                return usage_error("option " + arg + " needs a value", command);
            // `arg` still refers to the option after the index moves on to the value. When an
            // option is repeated, the last value stands.
            parsed.values[arg] = args[++i];
        } else {
            return usage_error("unknown option '" + arg + "'", command);
        }
    }
    return std::nullopt;
}

// "3500" as 3500; -1 for what is not a positive number.
int parse_version(const std::string& value) {
    int version = 0;
    const char* end = value.data() + value.size();
    // from_chars skips no blanks and takes no plus sign, so " 3500" and "+3500" fail. "35x" stops
    // short of the end, a number too large for int sets the error code, and "-5" is parsed but
    // fails the sign test.
    const auto parsed = std::from_chars(value.data(), end, version);
    if (value.empty() || parsed.ec != std::errc() || parsed.ptr != end || version <= 0)
        return -1;
    return version;
}

// Sets the save version that `--save-version` gives; answers the exit status of a usage error.
std::optional<int> set_save_version(const std::string& value, const char* command) {
    const int version = parse_version(value);
    if (version < 0)
        return usage_error("--save-version needs a number such as 3500, not '" + value + "'",
                           command);
    // 3500 is passed as major 35 and minor 0. Whether the kernel can write that version is left to
    // the kernel, whose own message becomes the usage error.
    const outcome set = api_save_version(version / 100, version % 100);
    if (!set.ok())
        return usage_error(set.error_message(), command);
    return std::nullopt;
}

int demo_command(const std::vector<std::string>& args) {
    command_args parsed;
    // parse_command answers nothing when the command should go on; a status means that it has
    // already printed the help or an error. The other commands use the same pattern.
    if (const auto status = parse_command("demo", args, {"--binary", "--assembly"},
                                          {"--out", "--save-version"}, demo_help, parsed))
        return *status;
    if (!parsed.files.empty())
        return usage_error("unexpected argument '" + parsed.files[0] + "'", "demo");
    const logical text_mode = parsed.has("--binary") ? FALSE : TRUE;
    const auto version = parsed.values.find("--save-version");
    if (version != parsed.values.end()) {
        if (const auto status = set_save_version(version->second, "demo"))
            return *status;
    }
    const auto out = parsed.values.find("--out");
    // Without --out the default name follows the form. With --out the name does not choose the
    // form: only --binary does, unlike in convert.
    const std::string path = out != parsed.values.end() ? out->second
                             : text_mode                ? "vexo-demo.vxt"
                                                        : "vexo-demo.vxb";
    // The version is asked back from the kernel after set_save_version has run, which gives the
    // requested version or, without the option, the default.
    return run_demo(path, get_save_version_number(), text_mode,
                    parsed.has("--assembly") ? build_flattened_assembly : build_sample_part);
}

// The one FILE that a command takes.
std::optional<int> one_file(const command_args& parsed, const char* command, const char* what) {
    // Anything but exactly one file is an error: none gives "dump needs FILE", two or more give
    // "dump takes one FILE".
    if (parsed.files.size() == 1)
        return std::nullopt;
    return usage_error(
        std::string(command) + (parsed.files.empty() ? " needs " : " takes one ") + what, command);
}

int dump_command(const std::vector<std::string>& args) {
    command_args parsed;
    // The set of options that take a value is empty here, so each option of dump stands alone.
    if (const auto status =
            parse_command("dump", args, {"--json", "--quiet"}, {}, dump_help, parsed))
        return *status;
    if (const auto status = one_file(parsed, "dump", "FILE"))
        return *status;
    return run_dump(parsed.files[0], parsed.has("--json"), parsed.has("--quiet"));
}

int convert_command(const std::vector<std::string>& args) {
    command_args parsed;
    if (const auto status = parse_command("convert", args, {"--text", "--binary", "--quiet"},
                                          {"--save-version"}, convert_help, parsed))
        return *status;
    // The arguments are checked before any file is opened: two files, at most one form, and a
    // version, which convert requires although demo has a default.
    if (parsed.files.size() != 2)
        return usage_error("convert takes IN and OUT", "convert");
    if (parsed.has("--text") && parsed.has("--binary"))
        return usage_error("--text and --binary exclude each other", "convert");
    const auto version = parsed.values.find("--save-version");
    if (version == parsed.values.end())
        return usage_error("convert needs --save-version N", "convert");
    // Has to come before run_convert is called, since the save and the version number passed on
    // both rely on the setting made here.
    if (const auto status = set_save_version(version->second, "convert"))
        return *status;
    // The pair of flags becomes the three-way value that run_convert expects, with -1 when neither
    // was given.
    const int form = parsed.has("--text") ? 1 : parsed.has("--binary") ? 0 : -1;
    return run_convert(parsed.files[0], parsed.files[1], get_save_version_number(), form,
                       parsed.has("--quiet"));
}

int check_command(const std::vector<std::string>& args) {
    command_args parsed;
    if (const auto status = parse_command("check", args, {"--quiet"}, {}, check_help, parsed))
        return *status;
    if (const auto status = one_file(parsed, "check", "FILE"))
        return *status;
    return run_check(parsed.files[0], parsed.has("--quiet"));
}

int sheet_command(const std::vector<std::string>& args) {
    command_args parsed;
    if (const auto status =
            parse_command("sheet", args, {"--quiet"}, {"--svg"}, sheet_help, parsed))
        return *status;
    if (const auto status = one_file(parsed, "sheet", "FILE"))
        return *status;
    const auto svg = parsed.values.find("--svg");
    // The parser knows only which options exist, so a required one has to be checked for here.
    if (svg == parsed.values.end())
        return usage_error("sheet needs --svg OUT", "sheet");
    return run_sheet(parsed.files[0], svg->second, parsed.has("--quiet"));
}

int print_version() {
    std::printf("vexo-pmi %s\n", VEXO_PMI_VERSION);
    std::printf("libraries: KEPXVexoPMIEntities %s, vexo_kernel %s\n", VEXO_PMI_VERSION,
                VEXO_PMI_VERSION);
    // The newest readable version is also the one written by default, hence the same constant
    // twice.
    std::printf("save files: writes version %d, reads versions %d to %d\n", VEXO_CURRENT_VERSION,
                VEXO_OLDEST_READABLE_VERSION, VEXO_CURRENT_VERSION);
    return 0;
}

using command_function = int (*)(const std::vector<std::string>&);

// The single table that run and help_command both look commands up in, built on the first call.
// "help" has no entry: run handles it before it searches the table.
const std::map<std::string, command_function>& commands() {
    static const std::map<std::string, command_function> table = {
        {"demo", demo_command},   {"dump", dump_command},   {"convert", convert_command},
        {"check", check_command}, {"sheet", sheet_command},
    };
    return table;
}

int help_command(const std::vector<std::string>& args) {
    if (args.size() > 1)
        return usage_error("help takes one COMMAND, not " + std::to_string(args.size()));
    // Plain "help" and "help help" both lead to the program's own help.
    const std::string topic = args.empty() ? "help" : args[0];
    if (topic == "help" || is_help(topic)) {
        std::fputs(program_help, stdout);
        return 0;
    }
    const auto command = commands().find(topic);
    if (command == commands().end())
        return usage_error("no help on '" + topic + "': there is no such command");
    // Runs the command itself with "--help" alone; parse_command then prints the text and returns
    // 0 before the command touches a file.
    return command->second({"--help"});
}

int run(const std::vector<std::string>& args) {
    if (args.empty())
        return usage_error("missing command");
    const std::string& name = args[0];
    // Valid only because the empty list was turned away above: begin() + 1 needs at least one
    // element.
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    // The options of the program itself are recognised only in first place; after a command's
    // name, the command's own parser sees them.
    if (is_help(name))
        return help_command({});
    if (name == "--version")
        return print_version();
    if (name == "help")
        return help_command(rest);
    const auto command = commands().find(name);
    if (command != commands().end())
        return command->second(rest);
    // For an empty name, name[0] is the terminating null character, so it is reported as an
    // unknown command.
    return usage_error((name[0] == '-' ? "unknown option '" : "unknown command '") + name + "'");
}

}  // namespace

int main(int argc, char** argv) {
    // Blocks the libraries hold for their whole life are there before the first command.
    const long blocks_at_start = mmgr_live_blocks();
    // All models are local to the functions called from run and are destroyed when it returns,
    // before the blocks are counted again.
    int status = run(std::vector<std::string>(argv + 1, argv + argc));
    // Comes before the second count, so that blocks freed by pruning the history are not taken for
    // leaks.
    api_prune_history();
    const long blocks_left = mmgr_live_blocks() - blocks_at_start;
    // Any change counts, a negative one too, and the status 3 replaces whatever the command
    // returned.
    if (blocks_left != 0) {
        std::fprintf(stderr, "vexo-pmi: internal error: %ld kernel memory blocks not released\n",
                     blocks_left);
        status = 3;
    }
    // What the command printed is its answer: output lost on the way is a failed run.
    const bool flushed = std::fflush(stdout) == 0;
    // Saved at once, because the calls that follow may change errno.
    const int flush_errno = errno;
    if (!flushed || std::ferror(stdout) != 0) {
        // If the flush succeeded but the stream's error flag is set, an earlier write failed and
        // its errno is no longer known, so a general message is printed.
        std::fprintf(stderr, "vexo-pmi: standard output: %s\n",
                     flushed ? "could not be written" : std::strerror(flush_errno));
        // Lost output turns success and "differences found" into 1. The statuses 1, 2 and 3
        // already report a failure and are kept.
        if (status == 0 || status == 4)
            status = 1;
    }
    return status;
}

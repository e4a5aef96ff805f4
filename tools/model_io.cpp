#include "model_io.hxx"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>

#include "model_report.hxx"
#include "vexo/api.hxx"

owned_model::~owned_model() {
    delete_model(top_level);
}

namespace {

const char binary_magic[8] = {'V', 'E', 'X', 'O', 'B', 'I', 'N', '\0'};
// The text form's magic is a whole word.
const char text_magic[] = "VEXO TEXT ";

// Whether `bytes` agree with the magic as far as both go.
bool agree(const std::string& bytes, const char* magic, std::size_t length) {
    const std::size_t n = std::min(bytes.size(), length);
    return bytes.compare(0, n, magic, n) == 0;
}

// Whether the file's first bytes may start a save file of either form.
bool may_be_saved(const std::string& bytes) {
    return agree(bytes, text_magic, sizeof text_magic - 1) ||
           agree(bytes, binary_magic, sizeof binary_magic);
}

// Whether they hold the whole magic of a form.
bool magic_read(const std::string& bytes) {
    return (bytes.size() >= sizeof text_magic - 1 &&
            agree(bytes, text_magic, sizeof text_magic - 1)) ||
           (bytes.size() >= sizeof binary_magic && agree(bytes, binary_magic, sizeof binary_magic));
}

// The first bytes of the file, up to a whole magic, or as far as they may still start one. Input
// that no form starts like is refused from them, as the reader would refuse the whole: a stream
// without end (/dev/zero, a pipe left open) is not waited for.
bool read_start(FILE* file, std::string& bytes) {
    bytes.clear();
    while (may_be_saved(bytes) && !magic_read(bytes)) {
        const int c = std::fgetc(file);
        if (c == EOF)
            return std::ferror(file) == 0;
        bytes += static_cast<char>(c);
    }
    return true;
}

// What is left of the file, read to its end.
bool read_rest(FILE* file, std::string& bytes) {
    char buffer[1 << 16];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.append(buffer, n);
    return std::ferror(file) == 0;
}

std::string read_input(const std::string& path, bool dash_is_stdin, std::string& bytes) {
    const bool is_stdin = dash_is_stdin && path == "-";
    FILE* file = is_stdin ? stdin : std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return std::strerror(errno);
    std::string error;
    struct stat status;
    if (fstat(fileno(file), &status) == 0 && S_ISDIR(status.st_mode))
        error = "is a directory";
    else if (!read_start(file, bytes) || (may_be_saved(bytes) && !read_rest(file, bytes)))
        error = std::strerror(errno);
    if (!is_stdin)
        std::fclose(file);
    return error;
}

// The binary form starts with its magic; anything else is taken for text, whose reader says
// what is wrong with it.
logical is_text_form(const std::string& bytes) {
    return bytes.compare(0, sizeof binary_magic, binary_magic, sizeof binary_magic) == 0 ? FALSE
                                                                                         : TRUE;
}

}  // namespace

std::string restore_file(const std::string& path, progress& progress, restored_model& out,
                         bool dash_is_stdin) {
    out.name = dash_is_stdin && path == "-" ? "standard input" : path;
    std::string bytes;
    const std::string unreadable = read_input(path, dash_is_stdin, bytes);
    if (!unreadable.empty())
        return unreadable;
    return restore_bytes(bytes, is_text_form(bytes), "reading " + out.name, progress, out);
}

std::string restore_bytes(const std::string& bytes, logical text_mode, const std::string& step,
                          progress& progress, restored_model& out) {
    out.text_mode = text_mode;
    // The kernel only reads: the string is not changed through the stream.
    FILE* file = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
    if (file == nullptr)
        return std::strerror(errno);
    progress.start(step);
    const outcome restored = api_restore_entity_list(file, text_mode, out.model.top_level);
    std::fclose(file);
    progress.finish(megabytes(bytes.size()));
    if (!restored.ok())
        return restored.error_message();
    api_get_file_info(out.header);
    out.warnings = restored.warnings();
    return "";
}

std::string save_bytes(const ENTITY_LIST& top_level, logical text_mode, const std::string& step,
                       progress& progress, std::string& bytes) {
    char* buffer = nullptr;
    std::size_t size = 0;
    FILE* file = open_memstream(&buffer, &size);
    if (file == nullptr)
        return std::strerror(errno);
    progress.start(step);
    const outcome saved = api_save_entity_list(file, text_mode, top_level);
    const bool closed = std::fclose(file) == 0;
    bytes.assign(buffer != nullptr ? buffer : "", size);
    std::free(buffer);
    progress.finish(megabytes(bytes.size()));
    if (!saved.ok())
        return saved.error_message();
    return closed ? "" : "the save could not be gathered in memory";
}

std::string write_file(const std::string& path, const std::string& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return std::strerror(errno);
    struct stat status;
    const bool regular = fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode);
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const int write_errno = errno;
    const bool closed = std::fclose(file) == 0;
    const int close_errno = errno;
    if (written && closed)
        return "";
    // Part of a file is no file of the form: none is left rather than one cut short. (A device
    // or a FIFO is not ours to remove.)
    if (regular)
        std::remove(path.c_str());
    return std::strerror(!written ? write_errno : close_errno);
}

#pragma once

#include <exception>
#include <string>
#include <vector>

#include "vexo/export.hxx"
#include "vexo/values.hxx"

// Error numbers of the kernel. Messages are short and fixed; the detail (where in a file, which
// record) travels beside them.
enum vexo_error_number : int {
    VEXO_OK = 0,
    VEXO_ERR_INTERNAL,        // a kernel invariant was broken
    VEXO_ERR_ARGUMENT,        // an argument of an api call is unusable
    VEXO_ERR_NO_MEMORY,       // an allocation failed
    VEXO_ERR_INTERRUPTED,     // the application asked the kernel to stop
    VEXO_ERR_FILE_IO,         // reading or writing the FILE failed
    VEXO_ERR_FILE_MAGIC,      // the file does not start like a kernel file of that form
    VEXO_ERR_FILE_VERSION,    // the file's version cannot be read by this kernel
    VEXO_ERR_FILE_TRUNCATED,  // the file ends inside a value or a record
    VEXO_ERR_FILE_MALFORMED,  // a value is not what the reader expected there
    VEXO_ERR_FILE_COUNT,      // a count is negative or larger than the file can hold
    VEXO_ERR_FILE_REFERENCE,  // an entity reference outside the file's entities
    VEXO_ERR_FILE_RECORD,     // a record is out of sequence or holds unread data
    VEXO_ERR_NOT_SAVING,      // a write primitive was called outside a save
    VEXO_ERR_NOT_RESTORING,   // a read primitive was called outside a restore
    VEXO_ERR_NO_HISTORY,      // nothing to roll
    VEXO_ERR_ENTITY_LOST,     // the entity has been lost
    VEXO_ERR_LAST
};

VEXO_API const char* vexo_error_text(int number);

class VEXO_API vexo_exception : public std::exception {
  public:
    vexo_exception(int number, std::string detail);
    int number() const { return number_; }
    const std::string& detail() const { return detail_; }
    const char* what() const noexcept override { return message_.c_str(); }

  private:
    int number_;
    std::string detail_;
    std::string message_;
};

// Raises a kernel error. The detail says where (a record, a byte offset, a line).
[[noreturn]] VEXO_API void sys_error(int number, const char* detail = nullptr);

// The kernel's interrupt: an application sets it (from a signal handler, say); saves, restores
// and copies (every thousand or so entities) and the wide-text persistence check it and stop
// with VEXO_ERR_INTERRUPTED, taking back what they made. It stays set until cleared.
VEXO_API void vexo_request_interrupt(logical on = TRUE);
VEXO_API logical vexo_interrupted();

// The result of every api_* call.
class VEXO_API outcome {
  public:
    outcome() = default;
    explicit outcome(int number, std::string message = std::string());
    logical ok() const { return number_ == VEXO_OK; }
    int error_number() const { return number_; }
    const char* error_message() const { return message_.c_str(); }
    const std::vector<std::string>& warnings() const { return warnings_; }
    void add_warning(std::string text) { warnings_.push_back(std::move(text)); }

  private:
    int number_ = VEXO_OK;
    std::string message_;
    std::vector<std::string> warnings_;
};

// Warnings raised while an api call runs (a file record made as an ancestor class, a reference
// of the wrong class read as absent). The api bracket moves them into its outcome.
VEXO_API void vexo_warn(std::string text);

// A kernel error block: what follows error_begin() runs in a try block; error_end(release)
// runs `release` when a kernel error (or any other exception) leaves the block and then lets the
// error continue to the caller.
#define error_begin() try {
#define error_end(release) \
    }                      \
    catch (...) {          \
        release;           \
        throw;             \
    }

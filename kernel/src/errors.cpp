/*
 * Turns error numbers into fixed texts and carries a failure either as a thrown vexo_exception or
 * as a returned outcome, both drawing on the same text table. It also keeps one process-wide
 * interrupt flag that is set, cleared and polled through two functions; setting it throws nothing,
 * so long-running code has to poll.
 */
#include "vexo/errors.hxx"

#include <atomic>
#include <utility>

namespace {

// Written from signal handlers, so it has to be lock-free.
std::atomic<bool> interrupt_requested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

}  // namespace

// A number that matches no case ends at the text after the switch, as VEXO_ERR_LAST does, so the
// result is never null. The texts are literals that nobody frees.
const char* vexo_error_text(int number) {
    switch (static_cast<vexo_error_number>(number)) {
        case VEXO_OK:
            return "no error";
        case VEXO_ERR_INTERNAL:
            return "internal kernel error";
        case VEXO_ERR_ARGUMENT:
            return "invalid argument";
        case VEXO_ERR_NO_MEMORY:
            return "out of memory";
        case VEXO_ERR_INTERRUPTED:
            return "interrupted";
        case VEXO_ERR_FILE_IO:
            return "file read or write failed";
        case VEXO_ERR_FILE_MAGIC:
            return "not a kernel file";
        case VEXO_ERR_FILE_VERSION:
            return "unsupported file version";
        case VEXO_ERR_FILE_TRUNCATED:
            return "file truncated";
        case VEXO_ERR_FILE_MALFORMED:
            return "malformed value in file";
        case VEXO_ERR_FILE_COUNT:
            return "invalid count in file";
        case VEXO_ERR_FILE_REFERENCE:
            return "invalid entity reference in file";
        case VEXO_ERR_FILE_RECORD:
            return "invalid record in file";
        case VEXO_ERR_NOT_SAVING:
            return "not saving";
        case VEXO_ERR_NOT_RESTORING:
            return "not restoring";
        case VEXO_ERR_NO_HISTORY:
            return "no history to roll";
        case VEXO_ERR_ENTITY_LOST:
            return "entity lost";
        case VEXO_ERR_LAST:
            break;
    }
    return "unknown error";
}

// The body reads detail_, since the parameter has been moved from. VEXO_ERR_ARGUMENT with detail
// "bad count" gives "invalid argument: bad count"; an empty detail adds no colon.
vexo_exception::vexo_exception(int number, std::string detail)
    : number_(number), detail_(std::move(detail)), message_(vexo_error_text(number)) {
    if (!detail_.empty())
        message_ += ": " + detail_;
}

// A null detail becomes an empty one, because a std::string cannot be built from null.
void sys_error(int number, const char* detail) {
    throw vexo_exception(number, detail != nullptr ? detail : "");
}

void vexo_request_interrupt(logical on) {
    interrupt_requested.store(on != FALSE, std::memory_order_relaxed);
}

logical vexo_interrupted() {
    return interrupt_requested.load(std::memory_order_relaxed) ? TRUE : FALSE;
}

// An error outcome without a message of its own carries the error's fixed text.
outcome::outcome(int number, std::string message)
    : number_(number),
      message_(message.empty() && number != VEXO_OK ? vexo_error_text(number)
                                                    : std::move(message)) {}

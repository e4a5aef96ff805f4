// The write and read primitives act on the save or restore in progress.

#include <cstring>
#include <string>

#include "kernel_internal.hxx"

namespace {

// Held as major * 100 + minor, and changed only by api_save_version after its range check.
int save_version = VEXO_CURRENT_VERSION;
// Both pointers are null unless a save_scope or restore_scope is alive; the sessions belong to
// whoever opened the scope.
vexo_internal::save_session* active_save = nullptr;
vexo_internal::restore_session* active_restore = nullptr;

FileInfo& saving_info() {
    static FileInfo info;
    return info;
}

FileInfo& last_read_info() {
    static FileInfo info;
    return info;
}

// Going through current_restore makes a read primitive called with no restore running raise
// VEXO_ERR_NOT_RESTORING instead of following a null pointer. The encoder has the same protection.
vexo_internal::record_decoder& decoder() {
    return *vexo_internal::current_restore().decoder;
}
vexo_internal::record_encoder& encoder() {
    return *vexo_internal::current_save().encoder;
}

// Logical texts are single tokens that no other value can start like.
void check_logical_text(const char* text) {
    // '@' and '$' are refused only as the first character and "#" only as the whole text, so "a$"
    // and "#x" pass. The null test has to come before the ones that read the text.
    if (text == nullptr || *text == '\0' || *text == '@' || *text == '$' ||
        std::strcmp(text, "#") == 0 || std::strpbrk(text, " \n\r\t") != nullptr)
        sys_error(VEXO_ERR_ARGUMENT, "a logical's text must be one word");
}

}  // namespace

FileInfo::FileInfo() = default;

// The minor part is not padded: 1205 gives "VEXO 12.5" and 1250 gives "VEXO 12.50", each followed
// by the platform's suffix.
std::string default_release_text(int version) {
    return "VEXO " + std::to_string(version / 100) + "." + std::to_string(version % 100) +
#if defined(_WIN32)
           " NT";
#else
           " LINUX";
#endif
}

int get_save_version_number() {
    return save_version;
}
int get_save_major_version() {
    return save_version / 100;
}

// With no restore running this answers the current version, so it can be called at any time.
int get_restore_version_number() {
    return active_restore != nullptr ? active_restore->version : VEXO_CURRENT_VERSION;
}

int get_restore_major_version() {
    return get_restore_version_number() / 100;
}

// The minor number must stay below 100, or it would spill into the major: 12 and 100 would make
// 1300, which is 13.0. A refusal leaves the earlier setting in force.
outcome api_save_version(int major, int minor) {
    const int version = major * 100 + minor;
    if (minor < 0 || minor > 99 || version < VEXO_OLDEST_READABLE_VERSION ||
        version > VEXO_CURRENT_VERSION)
        return outcome(VEXO_ERR_ARGUMENT, "save version " + std::to_string(major) + "." +
                                              std::to_string(minor) + " is not supported");
    save_version = version;
    return outcome();
}

outcome api_set_file_info(const FileInfo& info) {
    saving_info() = info;
    return outcome();
}

// During a restore this is the info of the file being read; otherwise it is what
// set_last_file_info stored last.
outcome api_get_file_info(FileInfo& info) {
    info = active_restore != nullptr ? active_restore->info : last_read_info();
    return outcome();
}

// An empty release text means none was set. The default is then built on each call, so it follows
// a later api_save_version.
std::string get_save_release_text() {
    const char* set = saving_info().release();
    return *set != '\0' ? std::string(set) : default_release_text(save_version);
}

namespace vexo_internal {

// Only the address is kept, so the session must outlive the scope. Scopes do not nest: the
// destructor sets null, not the session that was active before.
save_scope::save_scope(save_session& session) {
    active_save = &session;
}
save_scope::~save_scope() {
    active_save = nullptr;
}
restore_scope::restore_scope(restore_session& session) {
    active_restore = &session;
}
restore_scope::~restore_scope() {
    active_restore = nullptr;
}

// Cuts the output into parts of at least 2^20 bytes, so that one growing string need not be
// reallocated and copied as a whole. The new buffer reserves an eighth more than the threshold,
// 1179648 bytes, leaving room for the text that crosses it.
void record_encoder::record_finished() {
    constexpr std::size_t set_aside_at = std::size_t{1} << 20;
    if (out_.size() < set_aside_at)
        return;
    finished_.push_back(std::move(out_));
    out_ = std::string();
    out_.reserve(set_aside_at + set_aside_at / 8);
}

// The parts set aside hold the earlier output, so they go first and in order, then the buffer
// still being filled. A short write stops at once and leaves what was already written in the file.
bool record_encoder::write_to(FILE* file) const {
    for (const std::string& part : finished_) {
        if (std::fwrite(part.data(), 1, part.size(), file) != part.size())
            return false;
    }
    return std::fwrite(out_.data(), 1, out_.size(), file) == out_.size();
}

save_session& current_save() {
    if (active_save == nullptr)
        sys_error(VEXO_ERR_NOT_SAVING);
    return *active_save;
}

restore_session& current_restore() {
    if (active_restore == nullptr)
        sys_error(VEXO_ERR_NOT_RESTORING);
    return *active_restore;
}

bool saves(const ENTITY* entity) {
    return entity != nullptr && !entity->is_deleted() && entity->savable();
}

// Empty when no restore is running, so messages can include it unconditionally.
std::string restore_place() {
    return active_restore != nullptr ? active_restore->decoder->where() : std::string();
}

void set_last_file_info(const FileInfo& info) {
    last_read_info() = info;
}
const FileInfo& file_info_for_saving() {
    return saving_info();
}

}  // namespace vexo_internal

// --- Writing ---------------------------------------------------------------------------------

void write_id_level(const char* id, int level) {
    encoder().id_level(id, level);
}
void write_int(int value) {
    encoder().integer(value);
}
void write_long(long value) {
    encoder().integer(value);
}
void write_real(double value) {
    encoder().real(value);
}

// Null is written as an empty string, so a reader cannot tell the two apart.
void write_string(const char* text) {
    write_string(text ? text : "", text ? std::strlen(text) : 0);
}

void write_string(const char* text, std::size_t length) {
    // A reader refuses it: the kernel's strings are C strings.
    if (length > 0 && std::memchr(text, '\0', length) != nullptr)
        sys_error(VEXO_ERR_ARGUMENT, "a string to save holds a NUL byte");
    encoder().string(text, length);
}

void write_wide_string(const wchar_t* text) {
    // UTF-8 holds no NUL byte where the wide text holds none.
    const std::string utf8 = text != nullptr ? vexo_internal::utf8_of(text) : std::string();
    encoder().string(utf8.data(), utf8.size());
}

// Both texts are checked, not just the one the value selects, so a bad text fails whatever the
// value is.
void write_logical(logical value, const char* false_text, const char* true_text) {
    check_logical_text(false_text);
    check_logical_text(true_text);
    encoder().boolean(value != 0, false_text, true_text);
}

// The encoder is fetched first, so a call with no save running raises its error before the list is
// touched. An entity that is null, lost or not savable is written as -1 and does not join the
// list.
void write_ptr(const ENTITY* entity, ENTITY_LIST& list) {
    vexo_internal::record_encoder& out = encoder();
    if (!vexo_internal::saves(entity)) {
        out.reference(-1);
        return;
    }
    out.reference(list.add(const_cast<ENTITY*>(entity)));
}

void write_position(const KEPposition& p) {
    write_real(p.x());
    write_real(p.y());
    write_real(p.z());
}

void write_vector(const KEPvector& v) {
    write_real(v.x());
    write_real(v.y());
    write_real(v.z());
}

// --- Reading ---------------------------------------------------------------------------------

int read_int() {
    // The lower bound is spelled as a subtraction because 2147483648 does not fit a 32-bit long.
    // Where long has 64 bits, a value of 2147483648 is refused here rather than cut down by the
    // cast.
    const long value = decoder().integer();
    if (value < -2147483647L - 1 || value > 2147483647L)
        sys_error(
            VEXO_ERR_FILE_MALFORMED,
            (decoder().where() + ": integer " + std::to_string(value) + " out of range").c_str());
    return static_cast<int>(value);
}

long read_long() {
    return decoder().integer();
}
double read_real() {
    return decoder().real();
}

namespace {
// Returns a view, not a copy; the callers build their own text from it.
std::string_view read_text() {
    const std::string_view text = decoder().string();
    // The length is handed out as an int.
    if (text.size() > static_cast<std::size_t>(2147483647))
        sys_error(VEXO_ERR_FILE_MALFORMED,
                  (decoder().where() + ": a string longer than 2^31 - 1 bytes").c_str());
    return text;
}
}  // namespace

char* read_string(int& length) {
    const std::string_view text = read_text();
    char* out = vexo_new_array<char>(text.size() + 1);
    text.copy(out, text.size());
    length = static_cast<int>(text.size());
    return out;
}

char* read_string() {
    int length = 0;
    return read_string(length);
}

wchar_t* read_wide_string() {
    const std::string_view text = read_text();
    // Most of the texts a model holds are empty slots.
    if (text.empty())
        return vexo_shared_empty_wide_text();
    return vexo_internal::wide_of(text);
}

logical read_logical(const char* false_text, const char* true_text) {
    return decoder().boolean(false_text, true_text) ? TRUE : FALSE;
}

// The result is an index dressed as a pointer, not an entity: it must not be followed until the
// fix pass has exchanged it through read_array or its checked form. In a file of 10 entities, -1
// to 9 are accepted and 10 raises the error.
ENTITY* read_ptr() {
    vexo_internal::restore_session& session = vexo_internal::current_restore();
    const long index = session.decoder->reference();
    if (index < -1 || index >= session.entity_count)
        sys_error(VEXO_ERR_FILE_REFERENCE,
                  (session.decoder->where() + ": reference $" + std::to_string(index) +
                   " outside the file's " + std::to_string(session.entity_count) + " entities")
                      .c_str());
    return vexo_index_ref(index);
}

// Separate statements fix the order x, y, z, as write_position wrote them; the calls could run in
// any order as constructor arguments.
KEPposition read_position() {
    const double x = read_real();
    const double y = read_real();
    const double z = read_real();
    return KEPposition(x, y, z);
}

KEPvector read_vector() {
    const double x = read_real();
    const double y = read_real();
    const double z = read_real();
    return KEPvector(x, y, z);
}

namespace {
// Raises the error of a count the rest of the file cannot hold.
int checked_count(int count, int min_values_each) {
    // Dividing what is left avoids a product that could overflow. With 10 values left and 3 for
    // each item, 10 / 3 allows 3 items and a count of 4 raises the error. A minimum of zero or
    // less counts as 1, which also avoids dividing by zero.
    vexo_internal::record_decoder& in = decoder();
    const std::size_t each = min_values_each > 0 ? static_cast<std::size_t>(min_values_each) : 1;
    if (count < 0 || static_cast<std::size_t>(count) > in.values_left() / each)
        sys_error(VEXO_ERR_FILE_COUNT, (in.where() + ": count " + std::to_string(count) +
                                        " cannot fit in what is left of the file")
                                           .c_str());
    return count;
}
}  // namespace

// The bound holds before the caller sizes anything by the count, so a damaged count cannot ask for
// more items than the remaining values could fill.
int read_count(int min_values_each) {
    return checked_count(read_int(), min_values_each);
}

// Here a negative count is valid and reads as 0, where read_count raises an error; a count that is
// too large fails in both.
int read_count_or_none(int min_values_each) {
    const int count = read_int();
    return count < 0 ? 0 : checked_count(count, min_values_each);
}

logical record_has_more() {
    return decoder().at_record_end() ? FALSE : TRUE;
}

void skip_rest_of_record() {
    decoder().skip_to_record_end();
}

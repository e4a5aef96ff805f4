#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "vexo/entity.hxx"

// Save versions, named where a record layout changes. version = major * 100 + minor.
enum vexo_save_version : int {
    VEXO_OLDEST_READABLE_VERSION = 100,  // oldest file layout the reader accepts
    VEXO_CURRENT_VERSION = 3500,         // 35.0, written unless api_save_version says otherwise
};

// The version of the file being written (the set one outside a save) or read (the current one
// outside a restore).
VEXO_API int get_save_version_number();
VEXO_API int get_save_major_version();
VEXO_API int get_restore_version_number();
VEXO_API int get_restore_major_version();

// Header data of a file: what later saves write, or what the last restore read.
class VEXO_API FileInfo {
  public:
    FileInfo();
    const char* product_id() const { return product_id_.c_str(); }
    const char* release() const { return release_.c_str(); }  // "" for the default release text
    const char* date() const { return date_.c_str(); }
    int version() const { return version_; }
    int entity_count() const { return entity_count_; }
    void set_product_id(const char* id) { product_id_ = id ? id : ""; }
    void set_release(const char* release) { release_ = release ? release : ""; }
    void set_date(const char* date) { date_ = date ? date : ""; }
    void set_version(int version) { version_ = version; }
    void set_entity_count(int count) { entity_count_ = count; }

  private:
    std::string product_id_;
    std::string release_;
    std::string date_;
    int version_ = VEXO_CURRENT_VERSION;
    int entity_count_ = 0;
};

// "VEXO <major>.<minor> <platform>" of a version.
VEXO_API std::string default_release_text(int version);
// The release text that a save at the current save version writes in its header: the one set
// with api_set_file_info, or else the default of that version.
VEXO_API std::string get_save_release_text();

// Write primitives: they append to the record being saved.
VEXO_API void write_id_level(const char* id, int level);
VEXO_API void write_int(int value);
VEXO_API void write_long(long value);
VEXO_API void write_real(double value);
VEXO_API void write_string(const char* text);  // null writes ""
VEXO_API void write_string(const char* text, std::size_t length);
// Wide text in the file's form of it (UTF-8, see vexo/widetext.hxx); null writes "".
VEXO_API void write_wide_string(const wchar_t* text);
VEXO_API void write_logical(logical value, const char* false_text = "F",
                            const char* true_text = "T");
// Writes the entity's index in the save list, adding it (and so saving it too); an absent or
// unsavable entity is written as the null reference.
VEXO_API void write_ptr(const ENTITY* entity, ENTITY_LIST& list);
VEXO_API void write_position(const KEPposition& position);
VEXO_API void write_vector(const KEPvector& vector);

// Read primitives: each reads the next value of the record being restored, or raises a kernel
// error that says what was expected and where.
VEXO_API int read_int();
VEXO_API long read_long();
VEXO_API double read_real();
// A new zero-terminated array (release with vexo_delete_array) and its length in bytes.
VEXO_API char* read_string(int& length);
VEXO_API char* read_string();
// A string of the file's form of wide text (UTF-8, see vexo/widetext.hxx) as a new wide array
// (release with vexo_delete_array); an empty string gives vexo_shared_empty_wide_text(), which
// vexo_delete_array leaves alone.
VEXO_API wchar_t* read_wide_string();
VEXO_API logical read_logical(const char* false_text = "F", const char* true_text = "T");
// A reference held as an index (see vexo_index_ref) until fix_pointers resolves it.
VEXO_API ENTITY* read_ptr();
template <class T>
T* read_ptr_as() {
    return reinterpret_cast<T*>(read_ptr());
}
VEXO_API KEPposition read_position();
VEXO_API KEPvector read_vector();
// A count of elements that follow, each taking at least `min_values_each` values of the file:
// negative counts, and counts the rest of the record cannot hold (at the smallest size a value
// takes in the file's form and layout), are errors raised before anything is allocated for them.
VEXO_API int read_count(int min_values_each = 1);
// A count that writers store as it was set, where zero or less means none: a negative count
// reads as 0, and any other is checked as read_count checks it.
VEXO_API int read_count_or_none(int min_values_each = 1);
// Whether the record being read has values left (for layouts that end in optional data).
VEXO_API logical record_has_more();
// Skips the values left in the record being read: data of a layout the reader does not know,
// which it could not read value by value without losing its place. The next record is read
// from its start.
VEXO_API void skip_rest_of_record();

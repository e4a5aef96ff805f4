#pragma once

// What the kernel layer's sources share and applications never see.

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "vexo/vexo.hxx"

// Access to ENTITY's kernel bookkeeping.
struct vexo_kernel_access {
    static void destroy(ENTITY* entity) { delete entity; }
    static void set_attrib(ENTITY* entity, ATTRIB* first) { entity->attrib_ = first; }
    // A chain read from a file is open: its first attribute names no previous one, and the
    // restore closes it once the chain is checked.
    static ATTRIB* previous_as_read(const ATTRIB* attrib) { return attrib->previous_; }
    static void close_attrib_chain(ENTITY* entity, ATTRIB* last) {
        if (entity->attrib_ != nullptr)
            entity->attrib_->previous_ = last;
        // A file holds no reference links.
        entity->chain_beyond_links_ = entity->attrib_ != nullptr;
    }
    // The chain for a walk that has nothing to do with reference links: empty when the chain
    // holds links alone.
    static ATTRIB* attributes_beyond_links(const ENTITY* entity) {
        if (!entity->chain_beyond_links_)
            return nullptr;
        ATTRIB* first = entity->attrib_;
        // The first link holds the last one, whose next is the first attribute beyond them.
        return is_ATTRIB_REFERENCE_LINK(first) ? first->previous_->next_ : first;
    }
    static bool chain_beyond_links(const ENTITY* entity) { return entity->chain_beyond_links_; }
    static void set_chain_beyond_links(ENTITY* entity, bool beyond) {
        entity->chain_beyond_links_ = beyond;
    }
    static bool is_lost(const ENTITY* entity) { return entity->state_ & ENTITY::state_lost; }
    // Whether an entity being destroyed is one whose constructor failed: recorded as made (a
    // roll-back copy is not) and not lost, where the history destroys only lost ones.
    static bool is_unborn(const ENTITY* entity) {
        return entity->backup_board_ != 0 && !is_lost(entity);
    }
    // Where a restored link is noted at its member's place in its collection (null when the
    // collection lacks the member), so that the restore's check finds each member's link there
    // and the collection needs no walk for it later.
    static ATTRIB_COLLECTION_MEMBER** collection_link_place(const ATTRIB_COLLECTION_MEMBER* link) {
        return link->collection()->link_place(link->entity());
    }
    // Whether a restored collection's places each have their member's link noted.
    static bool every_member_link_noted(const KEPCOLLECTION* collection) {
        for (std::size_t k = 0; k < collection->members_.size(); ++k) {
            if (collection->members_[k] != nullptr && collection->member_links_[k] == nullptr)
                return false;
        }
        return true;
    }
    static void set_lost(ENTITY* entity, bool lost);
    static void set_rolled_out(ENTITY* entity, bool out);
    static unsigned long backup_board(const ENTITY* entity) { return entity->backup_board_; }
    static void set_backup_board(ENTITY* entity, unsigned long board) {
        entity->backup_board_ = board;
    }
    // The list of an operation keeps its indices in its entities unless another list does.
    static void keep_indices_in_entities(ENTITY_LIST& list) { list.keep_indices_in_entities(); }
    // Exchanges the data of an entity and its roll-back copy, `bytes` long each; each keeps its
    // own bookkeeping.
    static void swap_contents(ENTITY* live, ENTITY* saved, std::size_t bytes);
    static ENTITY* make_plain_entity();
    // Topology edits of splits and merges.
    static void place_face(FACE* piece, BODY* body, const FACE* beside);
    static void place_edge(EDGE* piece, FACE* face, const EDGE* beside);
    // A departing face's edges (a departing body's faces) move to the survivor.
    static void merge_children(ENTITY* survivor, ENTITY* departing);
    // Whether a restored point is one that the caller is not given: see
    // APOINT::lost_with_last_referrer.
    static void set_reached_through_referrers(APOINT* point, bool through_referrers) {
        point->reached_through_referrers_ = through_referrers;
    }
};

namespace vexo_internal {

// --- Roll-back hooks (bulletin.cpp) ---
void record_creation(ENTITY* entity);
void record_backup(ENTITY* entity);
void record_loss(ENTITY* entity);
// An entity whose constructor failed: every bulletin naming it goes, its creation the last.
void forget_unborn(ENTITY* entity);
bool making_rollback_copy();

// --- Warnings and the api bracket (api.cpp) ---
class warning_scope {
  public:
    warning_scope();
    ~warning_scope();
    warning_scope(const warning_scope&) = delete;
    warning_scope& operator=(const warning_scope&) = delete;
    std::vector<std::string> take();

  private:
    std::vector<std::string>* previous_;
    std::vector<std::string> warnings_;
};

// Runs `body` inside a bulletin board (when `changes_model`) and answers its outcome: a kernel
// error, a failed allocation or any other exception becomes an error outcome and undoes what the
// body changed; warnings raised meanwhile ride along.
template <class Body>
outcome api_call(bool changes_model, Body&& body) {
    outcome result;
    warning_scope warnings;
    if (changes_model)
        api_bb_begin(TRUE);
    try {
        body();
    } catch (const vexo_exception& e) {
        result = outcome(e.number(), e.what());
    } catch (const std::bad_alloc&) {
        result = outcome(VEXO_ERR_NO_MEMORY, vexo_error_text(VEXO_ERR_NO_MEMORY));
    } catch (const std::exception& e) {
        result = outcome(VEXO_ERR_INTERNAL, e.what());
    }
    if (changes_model)
        api_bb_end(result, TRUE);
    for (std::string& w : warnings.take())
        result.add_warning(std::move(w));
    return result;
}

// --- Registry (registry.cpp) ---
// The class for an identifier chain read from a file, most derived first. When the whole chain
// is not registered, the nearest registered ancestor; `matched` tells how many identifiers (from
// the kernel's end) it covers. Null when not even the last one is known.
const restore_def* find_restore_def(const std::vector<std::string>& chain, std::size_t& matched);

// --- Wide text (widetext.cpp) ---
// The UTF-8 form of a wide string, as make_utf8_then_encode writes it.
std::string utf8_of(const wchar_t* wide);
// A new wide string of the UTF-8 bytes, each invalid sequence read as U+FFFD (with a warning),
// as decode_to_utf8_then_make_wide reads them; the bytes need no terminator.
wchar_t* wide_of(std::string_view utf8);

// --- Encoders and decoders of the file's records (text_codec.cpp, binary_codec.cpp) ---
struct file_header {
    int version = VEXO_CURRENT_VERSION;
    long entity_count = 0;
    long top_count = 0;
    std::string product_id;
    std::string release;
    std::string date;
};

class record_encoder {
  public:
    virtual ~record_encoder() = default;
    virtual void header(const file_header& h) = 0;
    virtual void begin_record(long index) = 0;
    virtual void end_record() = 0;
    virtual void footer() = 0;
    virtual void id_level(const char* id, int level) = 0;
    virtual void integer(long value) = 0;
    virtual void real(double value) = 0;
    virtual void string(const char* text, std::size_t length) = 0;
    virtual void boolean(bool value, const char* false_text, const char* true_text) = 0;
    virtual void reference(long index) = 0;  // -1 for null
    // Writes what was encoded to the file; false when the file takes less.
    bool write_to(FILE* file) const;

  protected:
    // The bytes being encoded, appended to by the encoders. Each finished record that leaves
    // them past a megabyte sets them aside whole, so that a large file is never copied to grow.
    std::string out_;
    void record_finished();

  private:
    std::vector<std::string> finished_;
};

class record_decoder {
  public:
    virtual ~record_decoder() = default;
    virtual file_header header() = 0;
    virtual void begin_record(long index) = 0;
    // The identifier chain, most derived first, ending at level 1; valid until the next call.
    virtual const std::vector<std::string>& id_chain() = 0;
    // A number that names the chain just read within the file, for a form that numbers its
    // chains; -1 otherwise.
    virtual long chain_number() const { return -1; }
    virtual long integer() = 0;
    virtual double real() = 0;
    // The bytes of the string, inside the file's: valid for the rest of the restore.
    virtual std::string_view string() = 0;
    virtual bool boolean(const char* false_text, const char* true_text) = 0;
    virtual long reference() = 0;
    virtual bool at_record_end() = 0;
    virtual void skip_to_record_end() = 0;
    virtual void end_record() = 0;
    virtual void footer() = 0;
    // The most values that the rest can hold, for plausibility checks of counts: the rest of
    // the file in the text form, the rest of the record's payload in the binary form, each
    // divided by the form's smallest value.
    virtual std::size_t values_left() const = 0;
    // The current position: "line L, byte B" in the text form; "byte B, record R" (or
    // "header", "end marker") of the value being read in the binary form.
    virtual std::string where() const = 0;
};

std::unique_ptr<record_encoder> make_text_encoder();
std::unique_ptr<record_decoder> make_text_decoder(const std::string& bytes);
std::unique_ptr<record_encoder> make_binary_encoder();
std::unique_ptr<record_decoder> make_binary_decoder(const std::string& bytes);

// --- The save or restore in progress (file.cpp) ---
struct save_session {
    record_encoder* encoder;
    long record_index = -1;
};
struct restore_session {
    record_decoder* decoder;
    int version;
    long entity_count;
    long record_index = -1;
    // The header of the file being read, which api_get_file_info answers during the restore.
    FileInfo info;
};
class save_scope {
  public:
    save_scope(save_session& session);
    ~save_scope();
    save_scope(const save_scope&) = delete;
    save_scope& operator=(const save_scope&) = delete;
};
class restore_scope {
  public:
    restore_scope(restore_session& session);
    ~restore_scope();
    restore_scope(const restore_scope&) = delete;
    restore_scope& operator=(const restore_scope&) = delete;
};
save_session& current_save();  // raises VEXO_ERR_NOT_SAVING outside a save
// Whether a save writes the entity, rather than a null reference to it.
bool saves(const ENTITY* entity);
// A list of references: the count of the entities a save writes, then a reference to each. A
// null reference would read back as no entry, and the next save would count one fewer.
template <class Entities>
void write_references(const Entities& entities, ENTITY_LIST& list) {
    write_int(static_cast<int>(std::count_if(entities.begin(), entities.end(), saves)));
    for (auto* e : entities) {
        if (saves(e))
            write_ptr(e, list);
    }
}
// Where the restore in progress reads, for warnings; empty outside a restore.
std::string restore_place();
restore_session& current_restore();
void set_last_file_info(const FileInfo& info);
const FileInfo& file_info_for_saving();

// The array that read_array resolves against, while fix_pointers runs.
// Which records of a restore the top-level ones reach, found while the fix pass resolves the
// references record by record. A file the kernel wrote lists every record after one that refers
// to it, so a record is reached before it is fixed and what it refers to is marked at once: the
// pass keeps nothing per reference. The references of a record not reached yet (a file ordered
// otherwise) wait in a log until the pass is over.
class restore_reach {
  public:
    restore_reach(std::size_t records, long top_count);
    void note(long from, long to) {
        if (reached_[static_cast<std::size_t>(from)])
            reached_[static_cast<std::size_t>(to)] = true;
        else
            waiting_.emplace_back(from, to);
    }
    // Follows the waiting references of the records reached; then every record is known.
    void finish();
    bool reached(std::size_t record) const { return reached_[record]; }

  private:
    std::vector<bool> reached_;
    std::vector<std::pair<long, long>> waiting_;  // in order of the referring record
};

// identity(level) of a class for each level from 0 to the class's own.
using class_identities = std::vector<int>;

// With a reach, every index that read_array resolves is noted in it, from the record that
// set_current named. With the classes of the array's entities (one per entity, by index), the
// class checks of read_array_as read them there instead of asking each target: a large restore
// would otherwise wait for every target it resolves.
class fix_scope {
  public:
    fix_scope(ENTITY** array, long length, restore_reach* reach = nullptr,
              const class_identities* const* classes = nullptr);
    void set_current(long record);
    ~fix_scope();
    fix_scope(const fix_scope&) = delete;
    fix_scope& operator=(const fix_scope&) = delete;

  private:
    ENTITY** previous_array_;
    long previous_length_;
    restore_reach* previous_reach_;
    const class_identities* const* previous_classes_;
};

// What a collection's copy holds in place of a member that is not copied along: the member
// itself, or, for a copy that places members (a flattening), what the mapping answers; null
// drops the member.
using member_mapping = std::function<ENTITY*(ENTITY*)>;

// The copy operation whose fix pass is running, for copy_counterpart and uncopied_member.
class copy_scope {
  public:
    copy_scope(const ENTITY_LIST& originals, const std::vector<ENTITY*>& copies,
               const member_mapping* members);
    ~copy_scope();
    copy_scope(const copy_scope&) = delete;
    copy_scope& operator=(const copy_scope&) = delete;

  private:
    // A copy made while another one is fixing its pointers hands the state back after it.
    const ENTITY_LIST* previous_originals_;
    const std::vector<ENTITY*>* previous_copies_;
    const member_mapping* previous_members_;
};

// A whole copy operation (scan to copy_owner calls), or the split_owner calls of a split: the
// entities that classes made afresh in it for an original they do not copy along
// (copy_made_for). A copy run inside another one keeps its own.
class copy_made_scope {
  public:
    copy_made_scope();
    ~copy_made_scope();
    copy_made_scope(const copy_made_scope&) = delete;
    copy_made_scope& operator=(const copy_made_scope&) = delete;

  private:
    friend ENTITY* ::copy_made_for(const ENTITY* original);
    friend void ::note_copy_made_for(const ENTITY* original, ENTITY* made);
    copy_made_scope* previous_;
    vexo_detail::pointer_table made_;
};

// During a copy's scan: the attributes it meets that are not copied along, each with its owner's
// place in the scan list. Their copy_owner calls then need no second walk over every chain,
// which in a large model is a miss for each attribute.
class uncopied_attributes_scope {
  public:
    struct found_attribute {
        int owner;
        ATTRIB* attribute;
    };
    explicit uncopied_attributes_scope(const ENTITY_LIST& scan);
    ~uncopied_attributes_scope();
    uncopied_attributes_scope(const uncopied_attributes_scope&) = delete;
    uncopied_attributes_scope& operator=(const uncopied_attributes_scope&) = delete;
    // In the order of the scan list, and of each chain.
    const std::vector<found_attribute>& found() const { return found_; }

  private:
    friend void note_uncopied_attribute(const ENTITY_LIST& list, const ENTITY* owner,
                                        ATTRIB* attribute);
    const ENTITY_LIST* scan_;
    uncopied_attributes_scope* previous_;
    std::vector<found_attribute> found_;
};
// ENTITY::copy_scan met an attribute that is not copied along: the scope of `list` keeps it.
void note_uncopied_attribute(const ENTITY_LIST& list, const ENTITY* owner, ATTRIB* attribute);

// During a copy's fix pass: what a collection's copy holds in place of `member`, which was not
// copied along (see member_mapping).
ENTITY* uncopied_member(ENTITY* member);

// The copy of api_copy_entity_list, with the members of copied collections that are not copied
// along mapped by `members` (kept as they are for null).
void copy_entities(ENTITY_LIST& in, ENTITY_LIST& out, const member_mapping* members);

// Whether `outer` is an owner of `inner`, directly or through other owners.
bool owns(const ENTITY* outer, const ENTITY* inner);

// The attributes of an entity, as a snapshot that stays valid while they move. A few are held
// in place: a transform or a copy takes one of every entity, and most have one or two.
class attributes_of {
  public:
    // The chain from `first` on.
    explicit attributes_of(const ATTRIB* first);
    ATTRIB* const* begin() const { return spilled_.empty() ? held_ : spilled_.data(); }
    ATTRIB* const* end() const { return begin() + count_; }

  private:
    static constexpr std::size_t held_capacity = 8;
    ATTRIB* held_[held_capacity];
    std::vector<ATTRIB*> spilled_;
    std::size_t count_ = 0;
};

// During the passes of an operation over many entities: asks for the entity a few places ahead,
// so that the wait for it overlaps the work on this one. A model larger than the caches spends
// most of a pass waiting for its entities otherwise.
constexpr std::size_t prefetch_distance = 8;

// The passes of a save, a restore and a copy look at the application's interrupt every so many
// entities: often enough to stop a large model at once, seldom enough to cost nothing.
inline void stop_if_interrupted(std::size_t step) {
    constexpr std::size_t steps_between_looks = 1024;
    if (step % steps_between_looks == 0 && vexo_interrupted())
        sys_error(VEXO_ERR_INTERRUPTED);
}
inline void prefetch_entity(const ENTITY* entity) {
    if (entity != nullptr)
        __builtin_prefetch(entity, 1);
}
// In a pass over `entities` at `i`: asks for the one that many places ahead, when there is one.
inline void prefetch_ahead(const std::vector<ENTITY*>& entities, std::size_t i) {
    if (i + prefetch_distance < entities.size())
        prefetch_entity(entities[i + prefetch_distance]);
}
// `first` moved prefetch_distance places on, or to `last` if that is nearer.
template <class Iterator>
Iterator prefetch_distance_on(Iterator first, Iterator last) {
    for (std::size_t k = 0; k < prefetch_distance && first != last; ++k)
        ++first;
    return first;
}
// Visits [first, last) in order, handing `ask` the element that many places ahead of the one
// visited. Iterators step through a deque's blocks without the division an index costs.
template <class Iterator, class Ask, class Visit>
void visit_prefetching(Iterator first, Iterator last, Ask ask, Visit visit) {
    Iterator ahead = prefetch_distance_on(first, last);
    for (; first != last; ++first) {
        if (ahead != last) {
            ask(*ahead);
            ++ahead;
        }
        visit(*first);
    }
}

// --- Losses (entity.cpp) ---
// Losing an entity loses what it owns and what lives only through it, which may own more in
// turn. The outermost loss works through them one after another, so that no nesting in a model
// (attributes of attributes, a file's worth deep) can exhaust the stack.
class loss_batch {
  public:
    loss_batch();
    // Drops what is still queued when an error cut the loss short: the api call that failed
    // undoes what it did.
    ~loss_batch();
    loss_batch(const loss_batch&) = delete;
    loss_batch& operator=(const loss_batch&) = delete;
    // The outermost batch loses every queued entity, and what those queue, until none is left.
    void finish();

  private:
    bool outermost_;
};
// Queued inside a batch; lost at once outside one.
void lose_later(ENTITY* entity);
// How many entities the batch in progress holds queued (0 for none). A call that fails inside
// a loss forgets what it queued (forget_queued_losses of the count when it began): it takes
// back its own losses, and the enclosing loss goes on with its own alone.
std::size_t queued_losses();
// Whether a loss is in progress: the history then stays as it is (no state closes, rolls or is
// pruned), since the entities queued to be lost are the model's and the history's own.
bool losing();
void forget_queued_losses(std::size_t from);

// --- Dropping records (model.cpp) ---
// While one lives, a face or edge that is lost stays in the list of its body or face. The
// restore drops the records its top-level entities do not reach in file order, and the owner
// of every face or edge among them is not reached either, so it goes too and passes over what
// was lost before it: taking each one out first would search and shift the owner's list once
// for each, a time that grows with the square of its length.
class owner_lists_kept_scope {
  public:
    owner_lists_kept_scope();
    ~owner_lists_kept_scope();
    owner_lists_kept_scope(const owner_lists_kept_scope&) = delete;
    owner_lists_kept_scope& operator=(const owner_lists_kept_scope&) = delete;

  private:
    bool previous_;
};

// While one lives, the restore is dropping the records it names, and a referrer among them is
// not told that an entity it names is lost (a point keeps the owner listed, a datum the target
// in its slot): the referrer goes too, and dropping each reference would search its list once
// for each of them. Nor does a point take out an owner among them: a point that stays lists
// none (it reaches its owners), and one that goes keeps them listed.
class dropped_records_scope {
  public:
    explicit dropped_records_scope(std::unordered_set<const ENTITY*> records);
    ~dropped_records_scope();
    dropped_records_scope(const dropped_records_scope&) = delete;
    dropped_records_scope& operator=(const dropped_records_scope&) = delete;

  private:
    std::unordered_set<const ENTITY*> records_;
    const std::unordered_set<const ENTITY*>* previous_;
};
bool is_dropped_record(const ENTITY* entity);

// --- References (reference.cpp) ---
// The referrer is being lost: it lets go of every target it names.
void release_references(ENTITY* referrer);
// While one lives, vexo_refer only notes its pairs; make_links makes them. The pairs grow in
// blocks: a large restore notes several for each annotation, and a vector would copy them all
// (and touch as much new memory) each time it doubled.
using reference_pairs = std::deque<std::pair<ENTITY*, ENTITY*>>;
class deferred_references {
  public:
    deferred_references();
    ~deferred_references();
    deferred_references(const deferred_references&) = delete;
    deferred_references& operator=(const deferred_references&) = delete;
    void make_links();

  private:
    reference_pairs* previous_;
    reference_pairs pairs_;
};

}  // namespace vexo_internal

#include <string>
#include <typeinfo>

#include "kernel_internal.hxx"

namespace {
long last_tag = 0;
METHOD_TABLE ENTITY_methods;

// The fix-up array in use, so that every index can be checked against its length.
ENTITY** fix_array = nullptr;
long fix_length = 0;
vexo_internal::restore_reach* fix_reach = nullptr;
const vexo_internal::class_identities* const* fix_classes = nullptr;
long fix_current = -1;

// The copy operation in progress.
const ENTITY_LIST* copy_originals = nullptr;
const std::vector<ENTITY*>* copy_results = nullptr;
const vexo_internal::member_mapping* copy_members = nullptr;
vexo_internal::uncopied_attributes_scope* uncopied_attributes = nullptr;
vexo_internal::copy_made_scope* copy_made = nullptr;
}  // namespace

vexo_mmgr_guard::vexo_mmgr_guard() {
    initialize_mmgr_system();
}
vexo_mmgr_guard::~vexo_mmgr_guard() {
    terminate_mmgr_system();
}

// --- ENTITY ----------------------------------------------------------------------------------

ENTITY::ENTITY() : ENTITY(nullptr) {}

// A refused entity takes no tag and leaves no record.
ENTITY::ENTITY(const ENTITY* joining)
    : tag_(0), backup_board_(0), state_(0), use_count_(0), chain_beyond_links_(0) {
    if (joining != nullptr && joining->is_deleted())
        sys_error(VEXO_ERR_ENTITY_LOST);
    tag_ = ++last_tag;
    vexo_internal::record_creation(this);
}

ENTITY::ENTITY(const ENTITY& other)
    : tag_(other.tag_),
      backup_board_(0),
      state_(0),
      use_count_(other.use_count_),
      chain_beyond_links_(other.chain_beyond_links_),
      attrib_(other.attrib_),
      references_(other.references_) {
    if (!vexo_internal::making_rollback_copy()) {
        tag_ = ++last_tag;
        // A new entity: the attributes in the chain and the reference links belong to the
        // source, and losing the copy must not lose them.
        attrib_ = nullptr;
        chain_beyond_links_ = 0;
        references_ = nullptr;
        vexo_internal::record_creation(this);
    }
}

// A roll-back copy takes the entity's data, its tag and its links, never its bookkeeping. Any
// other assignment leaves the links where they are: they say where this entity stands in the
// model, which copying another's data does not change.
ENTITY& ENTITY::operator=(const ENTITY& other) {
    if (vexo_internal::making_rollback_copy()) {
        tag_ = other.tag_;
        attrib_ = other.attrib_;
        chain_beyond_links_ = other.chain_beyond_links_;
        references_ = other.references_;
    }
    use_count_ = other.use_count_;
    return *this;
}

// Only the history destroys entities, lost ones and roll-back copies (which belong to no board).
// One that is neither is being unwound from a constructor that failed: it never was. What it
// named and what it carries let go of it, as in a loss (each a recorded change), and the
// history forgets it. A failure here cannot leave a destructor: what did not let go then stays.
ENTITY::~ENTITY() {
    if (!vexo_kernel_access::is_unborn(this))
        return;
    try {
        vexo_internal::release_references(this);
        for (ATTRIB* a : vexo_internal::attributes_of(attrib_))
            a->lose();
    } catch (...) {
    }
    vexo_internal::forget_unborn(this);
}

ENTITY* ENTITY::make_copy() const {
    ENTITY* copy;
    {
        vexo_detail::rollback_copy_scope scope;
        copy = new ENTITY();
        *copy = *this;
    }
    fixup_copy(copy);
    return copy;
}

void ENTITY::roll_notify(BULLETIN_TYPE, ENTITY*) {}

int ENTITY::identity(int level) const {
    return level == 0 ? ENTITY_TYPE : -1;
}
const char* ENTITY::type_name() const {
    return "entity";
}
int ENTITY::size() const {
    return static_cast<int>(sizeof(ENTITY));
}

void ENTITY::debug_ent(FILE* fp) const {
    vexo_fprintf(fp, "%s %ld\n", type_name(), tag_);
    for (const ATTRIB* a = attrib_; a != nullptr; a = a->next())
        debug_pointer("  attribute", a, fp);
}

// Only an entity of no registered class (one read from a record of an unknown class) is saved
// here: as the level-1 class "entity", which a restore reads back as such.
void ENTITY::save(ENTITY_LIST& list) const {
    save_begin(0);
    write_id_level(vexo_identifier(), 1);
    save_common(list);
    save_end(list);
}

void ENTITY::save_begin(int) const {
    vexo_internal::current_save().encoder->begin_record(vexo_internal::current_save().record_index);
}

void ENTITY::save_end(ENTITY_LIST&) const {
    vexo_internal::current_save().encoder->end_record();
}

// The entity's own data: the first attribute that the save writes.
void ENTITY::save_common(ENTITY_LIST& list) const {
    const ATTRIB* first = vexo_kernel_access::attributes_beyond_links(this);
    while (first != nullptr && !first->savable())
        first = first->next();
    write_ptr(first, list);
}

// The last attribute is not in the file: the restore's check of the chains finds it. A file
// holds no reference links, so whatever the chain holds is beyond them, for the searches of the
// fix pass as for what follows.
void ENTITY::restore_common() {
    attrib_ = read_ptr_as<ATTRIB>();
    chain_beyond_links_ = attrib_ != nullptr;
}

void ENTITY::copy_scan(ENTITY_LIST& list, SCAN_TYPE, logical) const {
    for (ATTRIB* a = vexo_kernel_access::attributes_beyond_links(this); a != nullptr;
         a = a->next()) {
        if (a->copyable())
            list.add(a);
        else
            vexo_internal::note_uncopied_attribute(list, this, a);
    }
}

logical ENTITY::is_deepcopyable() const {
    return TRUE;
}

ENTITY* ENTITY::copy_data(ENTITY_LIST& list, pointer_map* pm, logical dpcpy_skip,
                          SCAN_TYPE reason) const {
    ENTITY* copy = new ENTITY();
    copy->copy_common(list, this, pm, dpcpy_skip, reason);
    return copy;
}

void ENTITY::copy_common(ENTITY_LIST& list, const ENTITY* from, pointer_map*, logical, SCAN_TYPE) {
    const ATTRIB* first = vexo_kernel_access::attributes_beyond_links(from);
    while (first != nullptr && !first->copyable())
        first = first->next();
    attrib_ = vexo_copy_ref(list, first);
    chain_beyond_links_ = first != nullptr;
    use_count_ = from->use_count_;
}

void ENTITY::fix_pointers(ENTITY* array[], SCAN_TYPE reason) {
    fix_common(array, reason);
}

void ENTITY::fix_common(ENTITY* array[], SCAN_TYPE) {
    attrib_ = read_array_as<ATTRIB>(array, attrib_);
}

void ENTITY::fixup_copy(ENTITY*) const {}

int ENTITY::add_method(const METHOD_ID& id, METHOD_FN fn) {
    return ENTITY_methods.add(id, fn);
}

int ENTITY::call_method(const METHOD_ID& id, const METHOD_ARGS& args) {
    if (!method_args_match(id, args))
        return 0;
    if (METHOD_FN fn = ENTITY_methods.find(id))
        return fn(this, args);
    return 0;
}

void ENTITY::lose() {
    if (is_deleted())
        return;
    backup();
    vexo_internal::loss_batch batch;
    vexo_internal::release_references(this);
    for (ATTRIB* a = attrib_; a != nullptr; a = a->next())
        vexo_internal::lose_later(a);
    vexo_internal::record_loss(this);
    batch.finish();
}

void ENTITY::debug_scheme(FILE* fp) const {
    vexo_fprintf(fp, "(%s %ld)", type_name(), tag_);
}

logical ENTITY::bulletin_no_change_vf(const ENTITY*, logical) const {
    return FALSE;
}
ENTITY* ENTITY::owner() const {
    return nullptr;
}
logical ENTITY::deletable() const {
    return TRUE;
}

int ENTITY::lookup(logical add) const {
    // One list per class, keyed by the class's type number.
    const void* key = reinterpret_cast<const void*>(static_cast<std::intptr_t>(identity(0)));
    DEBUG_LIST* list = debug_map::find(key);
    if (list == nullptr) {
        if (!add)
            return -1;
        list = new DEBUG_LIST(type_name());
        debug_map::put(key, list);
    }
    return list->lookup(this, add);
}

int ENTITY::apply_transform(const KEPtransf* t, ENTITY_LIST& done, int reset_pattern, int negate) {
    if (t == nullptr)
        return 1;
    return apply_transform(*t, done, reset_pattern, negate);
}

int ENTITY::apply_transform(const KEPtransf&, ENTITY_LIST&, int, int) {
    backup();
    return 1;
}

logical ENTITY::is_use_counted() const {
    return FALSE;
}

void ENTITY::add() {
    if (!is_use_counted())
        return;
    if (use_count_ >= vexo_max_use_count)
        sys_error(VEXO_ERR_ARGUMENT, "a use count cannot pass 2^30");
    backup();
    ++use_count_;
}

void ENTITY::remove(logical lose_if_zero) {
    if (!is_use_counted() || use_count_ == 0)
        return;
    backup();
    if (--use_count_ == 0 && lose_if_zero)
        lose();
}

int ENTITY::use_count() const {
    return use_count_;
}

void ENTITY::set_use_count(int count) {
    if (count < 0 || count > vexo_max_use_count)
        sys_error(VEXO_ERR_ARGUMENT, "a use count is 0 to 2^30");
    backup();
    use_count_ = static_cast<unsigned>(count);
}

void ENTITY::full_size(SizeAccumulator& size, logical count_self) const {
    if (count_self)
        size += sizeof(ENTITY);
}

logical ENTITY::savable() const {
    return TRUE;
}

void ENTITY::reference_lost(ENTITY*) {}

logical ENTITY::lost_with_last_referrer() const {
    return FALSE;
}

void ENTITY::backup() {
    vexo_internal::record_backup(this);
}

// --- Kernel access ---------------------------------------------------------------------------

void vexo_kernel_access::set_lost(ENTITY* entity, bool lost) {
    if (lost)
        entity->state_ |= ENTITY::state_lost;
    else
        entity->state_ &= ~ENTITY::state_lost;
}

void vexo_kernel_access::set_rolled_out(ENTITY* entity, bool out) {
    if (out)
        entity->state_ |= ENTITY::state_rolled_out | ENTITY::state_lost;
    else
        entity->state_ &= ~(ENTITY::state_rolled_out | ENTITY::state_lost);
}

void vexo_kernel_access::swap_contents(ENTITY* live, ENTITY* saved, std::size_t bytes) {
    if (typeid(*live) != typeid(*saved))
        sys_error(VEXO_ERR_INTERNAL, "roll-back copy of another class");
    const long live_tag = live->tag_, saved_tag = saved->tag_;
    const unsigned live_state = live->state_, saved_state = saved->state_;
    const int live_place = live->list_place_, saved_place = saved->list_place_;
    const unsigned long live_board = live->backup_board_, saved_board = saved->backup_board_;
    // Entity classes hold no pointers into themselves, so their bytes can be exchanged.
    unsigned char* a = reinterpret_cast<unsigned char*>(static_cast<void*>(live));
    unsigned char* b = reinterpret_cast<unsigned char*>(static_cast<void*>(saved));
    for (std::size_t i = 0; i < bytes; ++i) {
        unsigned char t = a[i];
        a[i] = b[i];
        b[i] = t;
    }
    live->tag_ = live_tag;
    saved->tag_ = saved_tag;
    live->state_ = live_state;
    saved->state_ = saved_state;
    live->list_place_ = live_place;
    saved->list_place_ = saved_place;
    live->backup_board_ = live_board;
    saved->backup_board_ = saved_board;
}

ENTITY* vexo_kernel_access::make_plain_entity() {
    ENTITY* made = new ENTITY();
    made->restore_common();
    return made;
}

// --- References ------------------------------------------------------------------------------

namespace {
// Entities waiting to be lost by the outermost loss in progress; null when none is.
std::vector<ENTITY*>* pending_losses = nullptr;
}  // namespace

namespace vexo_internal {

loss_batch::loss_batch() : outermost_(pending_losses == nullptr) {
    if (outermost_)
        pending_losses = new std::vector<ENTITY*>();
}

loss_batch::~loss_batch() {
    if (outermost_ && pending_losses != nullptr) {
        delete pending_losses;
        pending_losses = nullptr;
    }
}

void loss_batch::finish() {
    if (!outermost_)
        return;
    // Each loss may queue more; the queue is read front to back as it grows.
    for (std::size_t i = 0; i < pending_losses->size(); ++i)
        (*pending_losses)[i]->lose();
    delete pending_losses;
    pending_losses = nullptr;
}

bool losing() {
    return pending_losses != nullptr;
}

std::size_t queued_losses() {
    return pending_losses != nullptr ? pending_losses->size() : 0;
}

void forget_queued_losses(std::size_t from) {
    if (pending_losses != nullptr && pending_losses->size() > from)
        pending_losses->resize(from);
}

void lose_later(ENTITY* entity) {
    if (pending_losses != nullptr)
        pending_losses->push_back(entity);
    else
        entity->lose();
}

fix_scope::fix_scope(ENTITY** array, long length, restore_reach* reach,
                     const class_identities* const* classes)
    : previous_array_(fix_array),
      previous_length_(fix_length),
      previous_reach_(fix_reach),
      previous_classes_(fix_classes) {
    fix_array = array;
    fix_length = length;
    fix_reach = reach;
    fix_classes = classes;
}

void fix_scope::set_current(long record) {
    fix_current = record;
}

fix_scope::~fix_scope() {
    fix_array = previous_array_;
    fix_length = previous_length_;
    fix_reach = previous_reach_;
    fix_classes = previous_classes_;
}

copy_scope::copy_scope(const ENTITY_LIST& originals, const std::vector<ENTITY*>& copies,
                       const member_mapping* members)
    : previous_originals_(copy_originals),
      previous_copies_(copy_results),
      previous_members_(copy_members) {
    copy_originals = &originals;
    copy_results = &copies;
    copy_members = members;
}

copy_scope::~copy_scope() {
    copy_originals = previous_originals_;
    copy_results = previous_copies_;
    copy_members = previous_members_;
}

copy_made_scope::copy_made_scope() : previous_(copy_made) {
    copy_made = this;
}

copy_made_scope::~copy_made_scope() {
    copy_made = previous_;
}

uncopied_attributes_scope::uncopied_attributes_scope(const ENTITY_LIST& scan)
    : scan_(&scan), previous_(uncopied_attributes) {
    uncopied_attributes = this;
}

uncopied_attributes_scope::~uncopied_attributes_scope() {
    uncopied_attributes = previous_;
}

void note_uncopied_attribute(const ENTITY_LIST& list, const ENTITY* owner, ATTRIB* attribute) {
    // A scan of another list (a class scanning for its own ends) notes nothing.
    if (uncopied_attributes != nullptr && uncopied_attributes->scan_ == &list)
        uncopied_attributes->found_.push_back({list.lookup(owner), attribute});
}

ENTITY* uncopied_member(ENTITY* member) {
    return copy_members != nullptr ? (*copy_members)(member) : member;
}

// A second walker follows at half the speed: should the chain loop (which nothing the kernel
// builds or restores does), the first one catches it up and the walk ends.
bool owns(const ENTITY* outer, const ENTITY* inner) {
    const ENTITY* trailing = inner;
    std::size_t steps = 0;
    for (const ENTITY* e = inner->owner(); e != nullptr; e = e->owner()) {
        if (e == outer)
            return true;
        if (++steps % 2 == 0)
            trailing = trailing->owner();
        if (e == trailing)
            return false;
    }
    return false;
}

attributes_of::attributes_of(const ATTRIB* first) {
    for (ATTRIB* a = const_cast<ATTRIB*>(first); a != nullptr; a = a->next()) {
        if (count_ < held_capacity) {
            held_[count_] = a;
        } else {
            if (spilled_.empty())
                spilled_.assign(held_, held_ + held_capacity);
            spilled_.push_back(a);
        }
        ++count_;
    }
}

}  // namespace vexo_internal

namespace {
// The entity an index names, checked against the fix-up array in use.
ENTITY* entity_at(ENTITY* array[], const void* index) {
    const std::intptr_t i = reinterpret_cast<std::intptr_t>(index) - 1;
    if (array == fix_array && (i < 0 || i >= fix_length))
        sys_error(VEXO_ERR_FILE_REFERENCE, ("reference " + std::to_string(i) + " outside " +
                                            std::to_string(fix_length) + " entities")
                                               .c_str());
    return array[i];
}

// The identity at `level` of the entity an index names.
int identity_at(ENTITY* array[], const void* index, const ENTITY* entity, int level) {
    if (array != fix_array || fix_classes == nullptr)
        return entity->identity(level);
    const vexo_internal::class_identities& identities =
        *fix_classes[reinterpret_cast<std::intptr_t>(index) - 1];
    return static_cast<std::size_t>(level) < identities.size()
               ? identities[static_cast<std::size_t>(level)]
               : -1;
}

// A reference the entity keeps: the restore counts its target as reached.
void log_reference(ENTITY* array[], const void* index) {
    if (array == fix_array && fix_reach != nullptr)
        fix_reach->note(fix_current, reinterpret_cast<std::intptr_t>(index) - 1);
}
}  // namespace

ENTITY* read_array(ENTITY* array[], const void* index) {
    if (index == nullptr)
        return nullptr;
    ENTITY* entity = entity_at(array, index);
    log_reference(array, index);
    return entity;
}

ENTITY* read_array_checked(ENTITY* array[], const void* index, int level, int type,
                           const char* expected) {
    if (index == nullptr)
        return nullptr;
    ENTITY* entity = entity_at(array, index);
    // identity(0) names the most derived class, so level 0 (ENTITY itself) accepts any entity.
    if (level > 0 && identity_at(array, index, entity, level) != type) {
        vexo_warn(std::string("a reference to ") + entity->type_name() + " " +
                  std::to_string(entity->tag()) + " where " +
                  (expected ? expected : "another class") + " was expected reads as absent");
        return nullptr;
    }
    log_reference(array, index);
    return entity;
}

ENTITY* copy_counterpart(const ENTITY* original) {
    if (original == nullptr)
        return nullptr;
    if (copy_originals != nullptr) {
        const int index = copy_originals->lookup(original);
        if (index >= 0)
            return (*copy_results)[static_cast<std::size_t>(index)];
    }
    return const_cast<ENTITY*>(original);
}

ENTITY* copy_made_for(const ENTITY* original) {
    if (copy_made == nullptr || original == nullptr)
        return nullptr;
    const std::intptr_t* made = copy_made->made_.find(original);
    return made != nullptr ? reinterpret_cast<ENTITY*>(*made) : nullptr;
}

void note_copy_made_for(const ENTITY* original, ENTITY* made) {
    if (copy_made != nullptr && original != nullptr && made != nullptr)
        copy_made->made_.assign(original, reinterpret_cast<std::intptr_t>(made));
}

// Null, like an entity already transformed, has nothing to do.
logical vexo_begin_transform(ENTITY* entity, const KEPtransf& t, ENTITY_LIST& done,
                             int reset_pattern, int negate) {
    if (entity == nullptr || done.lookup(entity) >= 0)
        return FALSE;
    entity->ENTITY::apply_transform(t, done, reset_pattern, negate);
    done.add(entity);
    trans_attrib(entity, t, done);
    return TRUE;
}

void trans_attrib(ENTITY* entity, const KEPtransf& t, ENTITY_LIST& done) {
    if (entity == nullptr)
        return;
    // Links have nothing to transform.
    const ATTRIB* first = vexo_kernel_access::attributes_beyond_links(entity);
    if (first == nullptr)
        return;
    // A face of a large model carries attributes by the hundred thousand, which have left the
    // caches by the time the snapshot is through: each is asked for a few places ahead.
    const vexo_internal::attributes_of attributes(first);
    vexo_internal::visit_prefetching(attributes.begin(), attributes.end(),
                                     vexo_internal::prefetch_entity,
                                     [&](ATTRIB* a) { a->trans_owner_list(t, done); });
}

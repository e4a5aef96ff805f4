#include <algorithm>
#include <type_traits>

#include "kernel_internal.hxx"

VEXO_DEFINE_ENTITY(APOINT, ENTITY, "point", ENTITY_subclasses)
VEXO_DEFINE_ENTITY(BODY, ENTITY, "body", ENTITY_subclasses)
VEXO_DEFINE_ENTITY(FACE, ENTITY, "face", ENTITY_subclasses)
VEXO_DEFINE_ENTITY(EDGE, ENTITY, "edge", ENTITY_subclasses)

namespace {
// See owner_lists_kept_scope.
bool owner_lists_kept = false;
// See dropped_records_scope.
const std::unordered_set<const ENTITY*>* dropped_records = nullptr;
}  // namespace

namespace vexo_internal {
owner_lists_kept_scope::owner_lists_kept_scope() : previous_(owner_lists_kept) {
    owner_lists_kept = true;
}
owner_lists_kept_scope::~owner_lists_kept_scope() {
    owner_lists_kept = previous_;
}

dropped_records_scope::dropped_records_scope(std::unordered_set<const ENTITY*> records)
    : records_(std::move(records)), previous_(dropped_records) {
    dropped_records = &records_;
}
dropped_records_scope::~dropped_records_scope() {
    dropped_records = previous_;
}

bool is_dropped_record(const ENTITY* entity) {
    return dropped_records != nullptr && dropped_records->count(entity) != 0;
}
}  // namespace vexo_internal

namespace {
// Resolves a list of references after a restore or copy, dropping absent ones.
template <class Children>
void fix_children(Children& children, ENTITY* array[]) {
    using T = std::remove_pointer_t<typename Children::value_type>;
    Children resolved;
    resolved.reserve(children.size());
    for (T* child : children) {
        if (T* c = read_array_as<T>(array, child))
            resolved.push_back(c);
    }
    children.swap(resolved);
}

template <class Children>
void read_children(Children& children) {
    using T = std::remove_pointer_t<typename Children::value_type>;
    const int n = read_count();
    children.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        children.push_back(read_ptr_as<T>());
}

template <class Children>
void copy_children(Children& children, const Children& from, const ENTITY_LIST& list) {
    children.clear();
    for (auto* child : from)
        children.push_back(vexo_copy_ref(list, child));
}
}  // namespace

// --- APOINT ----------------------------------------------------------------------------------

APOINT::APOINT(const KEPposition& coords) : coords_(coords) {}

APOINT::APOINT(const APOINT& other)
    : ENTITY(other), coords_(other.coords_), owners_(other.owners_) {
    for (ENTITY* owner : owners_)
        vexo_refer(this, owner);
}

void APOINT::set_coords(const KEPposition& coords) {
    backup();
    coords_ = coords;
}

void APOINT::add_owner(ENTITY* owner, logical increment_use_count) {
    // A lost owner would stay listed after the history that holds it frees it.
    if (owner == nullptr || owner->is_deleted())
        return;
    if (owner == this)
        sys_error(VEXO_ERR_ARGUMENT, "a point cannot own itself");
    backup();
    // First the count, which refuses to pass its limit: a refused owner leaves no trace.
    if (increment_use_count)
        add();
    if (std::find(owners_.begin(), owners_.end(), owner) == owners_.end()) {
        owners_.push_back(owner);
        vexo_refer(this, owner);
    }
}

void APOINT::remove_owner(ENTITY* owner, logical decrement_use_count, logical lose_if_zero) {
    // An owner the restore drops is listed by no point that stays (a point that is reached
    // reaches its owners), and one that goes too keeps its owners listed: a point named by many
    // targets dropped before it would otherwise search its owners once for each of them.
    if (vexo_internal::is_dropped_record(owner))
        return;
    auto it = std::find(owners_.begin(), owners_.end(), owner);
    if (it == owners_.end())
        return;
    backup();
    owners_.erase(it);
    vexo_unrefer(this, owner);
    if (decrement_use_count)
        remove(lose_if_zero);
}

void APOINT::reference_lost(ENTITY* target) {
    backup();
    owners_.erase(std::remove(owners_.begin(), owners_.end(), target), owners_.end());
}

// Owners that count give their uses back with remove_owner, and the point goes with the last
// of them. A point that lists no owner (a file may give one to a datum target, or count uses
// of owners it does not list) would otherwise stay once the entities naming it had gone, with
// nothing left to reach it. So would a restored point that the caller was not given and that
// lists an owner not naming it: an edge neither reaches it nor gives its use back when lost.
// The owners a lost entity leaves are still listed while it lets go of what it names, so a
// point owned by another point stays when that one goes. A point that the restore drops goes in
// its turn, as every dropped record does.
logical APOINT::lost_with_last_referrer() const {
    return owners_.empty() ||
           (reached_through_referrers_ && !vexo_internal::is_dropped_record(this));
}

ENTITY* APOINT::owner_at(int index) const {
    if (index < 0 || index >= owner_count())
        return nullptr;
    return owners_[static_cast<std::size_t>(index)];
}

int APOINT::apply_transform(const KEPtransf& t, ENTITY_LIST& done, int reset_pattern, int negate) {
    if (vexo_begin_transform(this, t, done, reset_pattern, negate))
        coords_ *= t;
    return 1;
}

void APOINT::debug_ent(FILE* fp) const {
    ENTITY::debug_ent(fp);
    vexo_fprintf(fp, "  coords: %.17g %.17g %.17g\n", coords_.x(), coords_.y(), coords_.z());
}

// Record: the coordinates, the use count (owners need not all count), then the owners.
void APOINT::save_fields(ENTITY_LIST& list) const {
    write_position(coords_);
    write_int(use_count());
    vexo_internal::write_references(owners_, list);
}

void APOINT::restore_fields() {
    coords_ = read_position();
    const int uses = read_int();
    if (uses < 0 || uses > vexo_max_use_count)
        sys_error(VEXO_ERR_FILE_MALFORMED, (vexo_internal::current_restore().decoder->where() +
                                            ": a point's use count is outside 0 to 2^30")
                                               .c_str());
    ENTITY::set_use_count(uses);
    read_children(owners_);
    // Unless the restore hands it to its caller, which it tells the point.
    reached_through_referrers_ = true;
}

void APOINT::scan_fields(ENTITY_LIST&, SCAN_TYPE, logical) const {}

// The copy lists only the owners copied with it, and an owner gives at most one use: one left
// behind keeps its use on the original. Counting it here too would keep the copy alive once
// its copied owners had gone, with nothing left to name it.
void APOINT::copy_fields(ENTITY_LIST& list, const APOINT* from, pointer_map*, logical, SCAN_TYPE) {
    coords_ = from->coords_;
    copy_children(owners_, from->owners_, list);
    const auto copied = std::count_if(owners_.begin(), owners_.end(),
                                      [](const ENTITY* owner) { return owner != nullptr; });
    ENTITY::set_use_count(std::min(from->use_count(), static_cast<int>(copied)));
    // Copied along with what names it, unless the copy hands it to its caller, which it tells
    // the point: as a restored one, it is reached only through the entities naming it.
    reached_through_referrers_ = true;
}

void APOINT::fix_fields(ENTITY* array[], SCAN_TYPE) {
    fix_children(owners_, array);
    for (ENTITY* owner : owners_)
        vexo_refer(this, owner);
}

void APOINT::fixup_fields(APOINT*) const {}

// --- BODY ------------------------------------------------------------------------------------

FACE* BODY::face(int index) const {
    if (index < 0 || index >= face_count())
        return nullptr;
    return faces_[static_cast<std::size_t>(index)];
}

void BODY::attach(FACE* face, const FACE* after) {
    backup();
    // Appending, the common case, needs no search.
    auto it = after != nullptr ? std::find(faces_.begin(), faces_.end(), after) : faces_.end();
    faces_.insert(it == faces_.end() ? faces_.end() : it + 1, face);
}

void BODY::detach(FACE* face) {
    auto it = std::find(faces_.begin(), faces_.end(), face);
    if (it == faces_.end())
        return;
    backup();
    faces_.erase(it);
}

int BODY::apply_transform(const KEPtransf& t, ENTITY_LIST& done, int reset_pattern, int negate) {
    if (vexo_begin_transform(this, t, done, reset_pattern, negate)) {
        for (FACE* f : faces_)
            f->apply_transform(t, done, reset_pattern, negate);
    }
    return 1;
}

// A body, face or edge whose class's constructor failed leaves the lists it joined, and what
// joined it goes (see ENTITY::~ENTITY).
BODY::~BODY() {
    if (!vexo_kernel_access::is_unborn(this))
        return;
    try {
        const vexo_vector<FACE*> faces = faces_;
        for (FACE* f : faces)
            f->lose();
    } catch (...) {
    }
}

void BODY::lose() {
    if (is_deleted())
        return;
    backup();
    // The faces go with the body, so none needs to be found and taken out of the list.
    vexo_vector<FACE*> faces;
    faces.swap(faces_);
    for (FACE* f : faces)
        f->lose();
    ENTITY::lose();
}

void BODY::debug_ent(FILE* fp) const {
    ENTITY::debug_ent(fp);
    for (const FACE* f : faces_)
        debug_pointer("  face", f, fp);
}

void BODY::save_fields(ENTITY_LIST& list) const {
    vexo_internal::write_references(faces_, list);
}
void BODY::restore_fields() {
    read_children(faces_);
}

void BODY::scan_fields(ENTITY_LIST& list, SCAN_TYPE, logical) const {
    for (FACE* f : faces_)
        list.add(f);
}

void BODY::copy_fields(ENTITY_LIST& list, const BODY* from, pointer_map*, logical, SCAN_TYPE) {
    copy_children(faces_, from->faces_, list);
}

void BODY::fix_fields(ENTITY* array[], SCAN_TYPE) {
    fix_children(faces_, array);
}
void BODY::fixup_fields(BODY*) const {}

// --- FACE ------------------------------------------------------------------------------------

FACE::FACE(BODY* body) : ENTITY(body), body_(body) {
    if (body_ != nullptr)
        body_->attach(this, nullptr);
}

ENTITY* FACE::owner() const {
    return body_;
}

EDGE* FACE::edge(int index) const {
    if (index < 0 || index >= edge_count())
        return nullptr;
    return edges_[static_cast<std::size_t>(index)];
}

void FACE::attach(EDGE* edge, const EDGE* after) {
    backup();
    // Appending, the common case, needs no search.
    auto it = after != nullptr ? std::find(edges_.begin(), edges_.end(), after) : edges_.end();
    edges_.insert(it == edges_.end() ? edges_.end() : it + 1, edge);
}

void FACE::detach(EDGE* edge) {
    auto it = std::find(edges_.begin(), edges_.end(), edge);
    if (it == edges_.end())
        return;
    backup();
    edges_.erase(it);
}

int FACE::apply_transform(const KEPtransf& t, ENTITY_LIST& done, int reset_pattern, int negate) {
    if (vexo_begin_transform(this, t, done, reset_pattern, negate)) {
        for (EDGE* e : edges_)
            e->apply_transform(t, done, reset_pattern, negate);
    }
    return 1;
}

FACE::~FACE() {
    if (!vexo_kernel_access::is_unborn(this))
        return;
    try {
        const vexo_vector<EDGE*> edges = edges_;
        for (EDGE* e : edges)
            e->lose();
        if (body_ != nullptr && !body_->is_deleted())
            body_->detach(this);
    } catch (...) {
    }
}

void FACE::lose() {
    if (is_deleted())
        return;
    backup();
    // The edges go with the face, so none needs to be found and taken out of the list.
    vexo_vector<EDGE*> edges;
    edges.swap(edges_);
    for (EDGE* e : edges)
        e->lose();
    if (body_ != nullptr && !body_->is_deleted() && !owner_lists_kept)
        body_->detach(this);
    ENTITY::lose();
}

void FACE::debug_ent(FILE* fp) const {
    ENTITY::debug_ent(fp);
    debug_pointer("  body", body_, fp);
    for (const EDGE* e : edges_)
        debug_pointer("  edge", e, fp);
}

void FACE::save_fields(ENTITY_LIST& list) const {
    write_ptr(body_, list);
    vexo_internal::write_references(edges_, list);
}

void FACE::restore_fields() {
    body_ = read_ptr_as<BODY>();
    read_children(edges_);
}

void FACE::scan_fields(ENTITY_LIST& list, SCAN_TYPE, logical) const {
    for (EDGE* e : edges_)
        list.add(e);
}

void FACE::copy_fields(ENTITY_LIST& list, const FACE* from, pointer_map*, logical, SCAN_TYPE) {
    body_ = vexo_copy_ref(list, from->body_);
    copy_children(edges_, from->edges_, list);
}

void FACE::fix_fields(ENTITY* array[], SCAN_TYPE) {
    body_ = read_array_as<BODY>(array, body_);
    fix_children(edges_, array);
}

void FACE::fixup_fields(FACE*) const {}

// --- EDGE ------------------------------------------------------------------------------------

EDGE::EDGE(FACE* face) : ENTITY(face), face_(face) {
    if (face_ != nullptr)
        face_->attach(this, nullptr);
}

ENTITY* EDGE::owner() const {
    return face_;
}

int EDGE::apply_transform(const KEPtransf& t, ENTITY_LIST& done, int reset_pattern, int negate) {
    vexo_begin_transform(this, t, done, reset_pattern, negate);
    return 1;
}

EDGE::~EDGE() {
    if (!vexo_kernel_access::is_unborn(this) || face_ == nullptr || face_->is_deleted())
        return;
    try {
        face_->detach(this);
    } catch (...) {
    }
}

void EDGE::lose() {
    if (is_deleted())
        return;
    backup();
    if (face_ != nullptr && !face_->is_deleted() && !owner_lists_kept)
        face_->detach(this);
    ENTITY::lose();
}

void EDGE::debug_ent(FILE* fp) const {
    ENTITY::debug_ent(fp);
    debug_pointer("  face", face_, fp);
}

void EDGE::save_fields(ENTITY_LIST& list) const {
    write_ptr(face_, list);
}
void EDGE::restore_fields() {
    face_ = read_ptr_as<FACE>();
}
void EDGE::scan_fields(ENTITY_LIST&, SCAN_TYPE, logical) const {}

void EDGE::copy_fields(ENTITY_LIST& list, const EDGE* from, pointer_map*, logical, SCAN_TYPE) {
    face_ = vexo_copy_ref(list, from->face_);
}

void EDGE::fix_fields(ENTITY* array[], SCAN_TYPE) {
    face_ = read_array_as<FACE>(array, face_);
}
void EDGE::fixup_fields(EDGE*) const {}

// --- Splits and merges -----------------------------------------------------------------------

void vexo_kernel_access::place_face(FACE* piece, BODY* body, const FACE* beside) {
    piece->backup();
    piece->body_ = body;
    body->attach(piece, beside);
}

void vexo_kernel_access::place_edge(EDGE* piece, FACE* face, const EDGE* beside) {
    piece->backup();
    piece->face_ = face;
    face->attach(piece, beside);
}

void vexo_kernel_access::merge_children(ENTITY* survivor, ENTITY* departing) {
    if (is_FACE(survivor)) {
        FACE* to = static_cast<FACE*>(survivor);
        FACE* from = static_cast<FACE*>(departing);
        const vexo_vector<EDGE*> edges = from->edges_;
        for (EDGE* e : edges) {
            from->detach(e);
            e->backup();
            e->face_ = to;
            to->attach(e, nullptr);
        }
    } else if (is_BODY(survivor)) {
        BODY* to = static_cast<BODY*>(survivor);
        BODY* from = static_cast<BODY*>(departing);
        const vexo_vector<FACE*> faces = from->faces_;
        for (FACE* f : faces) {
            from->detach(f);
            f->backup();
            f->body_ = to;
            to->attach(f, nullptr);
        }
    }
}

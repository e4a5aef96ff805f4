// Assemblies: models placing models, handles of what they reach, property owners, and the
// flattening of a model into one body.

#include <vector>

#include "kernel_internal.hxx"

// Builds trees of handles over models that place other models, and flattens such a tree into one
// body. A component handle stands for a path of placements and makes the handles below it on
// demand; an entity handle pairs such a path with one entity. Both kinds are listed in the model
// they start from, which orphans and releases them when it is destroyed. Property owners are
// attributes tied to an entity handle, and must keep the link between the two right through loss
// and roll-back. Flattening walks every path, records a copy for each body, face and edge under
// its handle, then offers attributes and finally collections to a helper, which can look up those
// records as it goes.
VEXO_DEFINE_ENTITY(ATTRIB_COMPONENT_ENTITY_PROP_OWNER, ATTRIB, "component_entity_prop_owner",
                   ATTRIB_subclasses)

using vexo_internal::api_call;

struct vexo_assembly_access {
    static vexo_vector<component_entity_handle*>& entity_handles(const asm_model& model) {
        return const_cast<asm_model&>(model).entity_handles_;
    }

    // The handle of `entity` reached through `component`, made on first use.
    static component_entity_handle* entity_handle(component_handle* component, ENTITY* entity) {
        // The table gives one handle per pair of path and entity, so handles can be compared and
        // indexed by pointer. The flattening index and the handle list both depend on this.
        if (const std::intptr_t* found = component->entities_.find(entity))
            return reinterpret_cast<component_entity_handle*>(*found);
        auto* made = new component_entity_handle(component->model_, component, entity);
        component->entities_.insert(entity, reinterpret_cast<std::intptr_t>(made));
        // Listing the handle in the model at the start of the path, not in the placed model, puts
        // it in reach of that model's destructor, which orphans and releases it.
        component->model_->entity_handles_.push_back(made);
        return made;
    }

    // Lookup that makes nothing: null means that no one has yet asked for this entity through this
    // component.
    static component_entity_handle* find_entity_handle(const component_handle* component,
                                                       const ENTITY* entity) {
        const std::intptr_t* found = component->entities_.find(entity);
        return found != nullptr ? reinterpret_cast<component_entity_handle*>(*found) : nullptr;
    }

    static ATTRIB_COMPONENT_ENTITY_PROP_OWNER* make_property_owner(
        component_entity_handle* handle) {
        return new ATTRIB_COMPONENT_ENTITY_PROP_OWNER(handle);
    }

    // The model is set when a flattening starts and stays set after success, so a helper that has
    // served once still counts as in use.
    static bool in_use(const asm_flatten_attrib_helper& helper) { return helper.model_ != nullptr; }
    // After a flattening that failed, whose entities are gone again.
    static void forget(asm_flatten_attrib_helper& helper) {
        // The helper's own hook runs first, while the model and the tables are still in place.
        // Clearing the model afterwards makes the helper usable again.
        helper.forget_failed_flattening();
        helper.model_ = nullptr;
        helper.flattened_.clear();
        helper.index_.clear();
    }
    static void flatten(asm_model& model, asm_flatten_attrib_helper& helper, BODY*& flat,
                        ENTITY_LIST& collections);
};

// --- Handles ---------------------------------------------------------------------------------

void asm_handle::release() {
    // The handle may be gone when this returns, so a caller must not touch it after giving up its
    // hold.
    if (--holders_ == 0)
        delete this;
}

void asm_handle::orphan() {
    model_ = nullptr;
}

component_handle::component_handle(asm_model* owner, component_handle* parent, int index,
                                   asm_model* sub_model, const KEPtransf& placement)
    : asm_handle(owner),
      parent_(parent),
      index_(index),
      sub_model_(sub_model),
      placement_(placement) {
    // A child keeps its parent alive, so parent() can be followed up to the root for as long as
    // any handle on the path is held.
    if (parent_ != nullptr)
        parent_->hold();
}

component_handle::~component_handle() {
    if (parent_ != nullptr)
        parent_->release();
}

// With the placed model cleared as well, component() returns null before it can use the owning
// model, and the queries refuse this handle.
void component_handle::orphan() {
    asm_handle::orphan();
    sub_model_ = nullptr;
}

component_handle* component_handle::component(int index) {
    // The range is checked against the placed model as it is now, so a component added to it after
    // this handle was made can be reached too.
    if (sub_model_ == nullptr || index < 0 || index >= sub_model_->component_count())
        return nullptr;
    const std::size_t at = static_cast<std::size_t>(index);
    // The cache may be shorter than the placed model's component list if that has grown. With 2
    // slots and 5 components, asking for index 3 resizes to 5, keeping the first two and filling
    // the rest with null.
    if (components_.size() <= at)
        components_.resize(static_cast<std::size_t>(sub_model_->component_count()), nullptr);
    if (components_[at] == nullptr) {
        // The new placement leads all the way to the model at the start of the path, because
        // placement_ already includes those of the handles above. For pure translations, a part
        // placed by (1,0,0) in a model that is itself placed by (0,2,0) ends up at (1,2,0).
        const asm_model::placed& p = sub_model_->components_[at];
        // The placed model's own placement first, then this component's.
        components_[at] = new component_handle(get_owning_model(), this, index, p.model,
                                               p.placement * placement_);
        get_owning_model()->component_handles_.push_back(components_[at]);
    }
    return components_[at];
}

component_entity_handle::component_entity_handle(asm_model* owner, component_handle* component,
                                                 ENTITY* entity)
    : asm_handle(owner), component_(component), entity_(entity) {
    // Holding the component holds its parents in turn, so the whole path outlives this handle.
    component_->hold();
}

component_entity_handle::~component_entity_handle() {
    component_->release();
}

// Returns the position of the handle, whether new or already listed, or -1 for null. No hold is
// taken here, so a list does not by itself keep a handle alive past its model.
int component_entity_handle_list::add(component_entity_handle* handle) {
    if (handle == nullptr)
        return -1;
    // The insert yields the index already stored, if there is one. With two handles listed, a
    // third gets 2, equal to the size, and is appended; adding the first again yields 0 and leaves
    // the list as it was.
    const std::intptr_t index = index_.insert(handle, static_cast<std::intptr_t>(handles_.size()));
    if (index == static_cast<std::intptr_t>(handles_.size()))
        handles_.push_back(handle);
    return static_cast<int>(index);
}

int component_entity_handle_list::lookup(const component_entity_handle* handle) const {
    const std::intptr_t* found = index_.find(handle);
    return found != nullptr ? static_cast<int>(*found) : -1;
}

component_entity_handle* component_entity_handle_list::operator[](int index) const {
    if (index < 0 || index >= count())
        return nullptr;
    return handles_[static_cast<std::size_t>(index)];
}

void component_entity_handle_list::clear() {
    handles_.clear();
    index_.clear();
    // Without this reset a refilled list would be walked from the old position and its first
    // handles skipped.
    cursor_ = 0;
}

// Advances a cursor kept in the list itself, so two walks over one list disturb each other. At the
// end it returns null and the cursor stays, so a handle added later is still returned by the next
// call.
component_entity_handle* component_entity_handle_list::next() const {
    return cursor_ < count() ? handles_[static_cast<std::size_t>(cursor_++)] : nullptr;
}

// --- Models ----------------------------------------------------------------------------------

asm_model::~asm_model() {
    // Owners are lost while their handles are still linked, and lose() clears that link. A lost
    // owner keeps its hold until it is destroyed, so its handle can outlast the model.
    api_call(true, [this] {
        for (component_entity_handle* h : entity_handles_) {
            if (h->property_owner() != nullptr)
                h->property_owner()->lose();
        }
    });
    // Every handle is orphaned before the first release. One that someone else still holds then
    // survives with a null model, which the calls taking handles can test for.
    for (component_entity_handle* h : entity_handles_)
        h->orphan();
    for (component_handle* h : component_handles_)
        h->orphan();
    // Each handle was made after those it extends, so these let go of it first.
    for (auto it = entity_handles_.rbegin(); it != entity_handles_.rend(); ++it)
        (*it)->release();
    for (auto it = component_handles_.rbegin(); it != component_handles_.rend(); ++it)
        (*it)->release();
}

// Refuses null, deleted and already named bodies. Having each body once matters to flattening,
// which would otherwise record the same handle twice.
logical asm_model::add_body(BODY* body) {
    if (body == nullptr || body->is_deleted() || names_body(body))
        return FALSE;
    bodies_.add(body);
    return TRUE;
}

BODY* asm_model::body(int index) const {
    return static_cast<BODY*>(bodies_[index]);
}

component_handle* asm_model::add_component(asm_model* sub_model, const KEPtransf& placement) {
    // Refuses cycles. If A places B, adding A to B fails because A reaches B, and adding a model
    // to itself fails because reaches() starts with the model it is called on. Flattening relies
    // on this, since its walk over paths would not end on a cycle.
    if (sub_model == nullptr || sub_model->reaches(this))
        return nullptr;
    // Taken before the push, so it is the new component's position. components_ and direct_ grow
    // together here, which lets component() check one count and index the other vector.
    const int index = component_count();
    components_.push_back(placed{sub_model, placement});
    auto* made = new component_handle(this, nullptr, index, sub_model, placement);
    direct_.push_back(made);
    component_handles_.push_back(made);
    return made;
}

component_handle* asm_model::component(int index) const {
    if (index < 0 || index >= component_count())
        return nullptr;
    return direct_[static_cast<std::size_t>(index)];
}

logical asm_model::reaches(const asm_model* other) const {
    // Marks models when they are queued, so one placed along several routes is looked at once. If
    // A places B and C and both place D, D is queued only by whichever comes first.
    vexo_detail::pointer_table seen;
    std::vector<const asm_model*> pending{this};
    seen.insert(this, 0);
    while (!pending.empty()) {
        const asm_model* m = pending.back();
        pending.pop_back();
        if (m == other)
            return TRUE;
        for (const placed& p : m->components_) {
            if (seen.find(p.model) == nullptr) {
                seen.insert(p.model, 0);
                pending.push_back(p.model);
            }
        }
    }
    return FALSE;
}

// --- Property owners -------------------------------------------------------------------------

ATTRIB_COMPONENT_ENTITY_PROP_OWNER::ATTRIB_COMPONENT_ENTITY_PROP_OWNER(
    component_entity_handle* handle)
    : handle_(handle) {
    // This hold is paired with the release in the destructor, not with lose(), because a lost
    // owner may come back on roll-back and needs its handle then.
    handle_->hold();
    handle_->property_owner_ = this;
}

ATTRIB_COMPONENT_ENTITY_PROP_OWNER::~ATTRIB_COMPONENT_ENTITY_PROP_OWNER() {
    if (handle_ != nullptr)
        handle_->release();
}

void ATTRIB_COMPONENT_ENTITY_PROP_OWNER::lose() {
    // A second call does nothing, as when the model's destructor meets an owner that is already
    // deleted.
    if (is_deleted())
        return;
    // The link is cleared only if it names this owner, so losing one never cuts off another that
    // has taken its place. handle_ itself stays set for roll_notify().
    if (handle_ != nullptr && handle_->property_owner_ == this)
        handle_->property_owner_ = nullptr;
    ATTRIB::lose();
}

// Rolling changes whether the owner is alive without going through the constructor or lose(), so
// the handle's back pointer is set again here from the state after the roll.
void ATTRIB_COMPONENT_ENTITY_PROP_OWNER::roll_notify(BULLETIN_TYPE type, ENTITY* other) {
    ATTRIB::roll_notify(type, other);
    if (handle_ == nullptr)
        return;
    if (!is_deleted())
        handle_->property_owner_ = this;
    else if (handle_->property_owner_ == this)
        handle_->property_owner_ = nullptr;
}

logical ATTRIB_COMPONENT_ENTITY_PROP_OWNER::savable() const {
    return FALSE;
}

logical ATTRIB_COMPONENT_ENTITY_PROP_OWNER::copyable() const {
    return FALSE;
}

// No record of its own: a property owner is never written, and one read from a hand-made file
// names no component entity.
void ATTRIB_COMPONENT_ENTITY_PROP_OWNER::save_fields(ENTITY_LIST&) const {}
void ATTRIB_COMPONENT_ENTITY_PROP_OWNER::restore_fields() {}
void ATTRIB_COMPONENT_ENTITY_PROP_OWNER::scan_fields(ENTITY_LIST&, SCAN_TYPE, logical) const {}
// A copy made by api_copy_entity would be a second owner of one component entity's
// properties: it names none.
void ATTRIB_COMPONENT_ENTITY_PROP_OWNER::copy_fields(ENTITY_LIST&,
                                                     const ATTRIB_COMPONENT_ENTITY_PROP_OWNER*,
                                                     pointer_map*, logical, SCAN_TYPE) {}
void ATTRIB_COMPONENT_ENTITY_PROP_OWNER::fix_fields(ENTITY*[], SCAN_TYPE) {}
// The roll-back copy names the same handle, and holds it as well.
void ATTRIB_COMPONENT_ENTITY_PROP_OWNER::fixup_fields(
    ATTRIB_COMPONENT_ENTITY_PROP_OWNER* rollback) const {
    // The destructor of the roll-back copy releases the handle too. Without this extra hold the
    // two destructors would release once too often.
    if (rollback->handle_ != nullptr)
        rollback->handle_->hold();
}

// --- Queries ---------------------------------------------------------------------------------

namespace {

// Raises an error inside api_call(), which hands it to the caller as a failed outcome. The text
// names what was needed, not what went wrong.
void require(bool condition, const char* what) {
    if (!condition)
        sys_error(VEXO_ERR_ARGUMENT, what);
}

// The body that a body, face or edge belongs to; null for other entities.
const BODY* body_of(const ENTITY* entity) {
    if (is_BODY(entity))
        return static_cast<const BODY*>(entity);
    if (is_FACE(entity))
        return static_cast<const FACE*>(entity)->body();
    if (is_EDGE(entity)) {
        // An edge may have no face, and then belongs to no body here.
        const FACE* face = static_cast<const EDGE*>(entity)->face();
        return face != nullptr ? face->body() : nullptr;
    }
    return nullptr;
}

}  // namespace

outcome api_asm_get_component_entity_handle(ENTITY* entity, component_handle* component,
                                            component_entity_handle*& handle) {
    handle = nullptr;
    return api_call(false, [&] {
        // An orphaned component has no placed model, so this test also turns away components whose
        // owning model is gone.
        require(component != nullptr && component->sub_model() != nullptr,
                "a component of a live model");
        require(entity != nullptr && !entity->is_deleted(), "a live entity");
        const BODY* body = body_of(entity);
        require(body != nullptr && component->sub_model()->names_body(body),
                "the entity is not a body, face or edge of the component's model");
        // No hold is added for the caller. One who keeps the handle beyond the life of the owning
        // model must call hold().
        handle = vexo_assembly_access::entity_handle(component, entity);
    });
}

outcome api_asm_component_entity_get_property_owner(component_entity_handle* handle,
                                                    ATTRIB_COMPONENT_ENTITY_PROP_OWNER*& owner,
                                                    logical create_if_absent) {
    owner = nullptr;
    ATTRIB_COMPONENT_ENTITY_PROP_OWNER* found = nullptr;
    // The flag is true just when an owner may be made, as with the other calls here that make or
    // lose entities. Asking without creating succeeds with a null owner if there is none.
    outcome result = api_call(create_if_absent != FALSE, [&] {
        require(handle != nullptr && handle->get_owning_model() != nullptr,
                "a component entity of a live model");
        found = handle->property_owner();
        if (found == nullptr && create_if_absent)
            found = vexo_assembly_access::make_property_owner(handle);
    });
    // Set only on success, so a failed call leaves the caller with null.
    if (result.ok())
        owner = found;
    return result;
}

// Adds to the list without clearing it, so results of several calls can be gathered without
// duplicates. Members that are not property owners are passed over.
outcome api_asm_collection_get_component_entities(const KEPCOLLECTION* collection,
                                                  const asm_model* model,
                                                  component_entity_handle_list& found) {
    return api_call(false, [&] {
        require(collection != nullptr && model != nullptr, "a collection and a model");
        for (int i = 0; i < collection->member_count(); ++i) {
            const ENTITY* member = collection->member(i);
            if (!is_ATTRIB_COMPONENT_ENTITY_PROP_OWNER(member))
                continue;
            component_entity_handle* handle =
                static_cast<const ATTRIB_COMPONENT_ENTITY_PROP_OWNER*>(member)
                    ->get_component_entity();
            // An owner that was restored or copied has no handle, and a collection may mix owners
            // from several models.
            if (handle != nullptr && handle->get_owning_model() == model)
                found.add(handle);
        }
    });
}

outcome api_asm_model_find_component_entities_with_property(const asm_model* model, int type,
                                                            component_entity_handle_list& found) {
    return api_call(false, [&] {
        require(model != nullptr, "a model");
        // Going through the handles already made is enough, since a property owner cannot be made
        // without one.
        for (component_entity_handle* h : vexo_assembly_access::entity_handles(*model)) {
            if (find_any_attrib(h->property_owner(), type) != nullptr)
                found.add(h);
        }
    });
}

// --- Flattening ------------------------------------------------------------------------------

bool asm_flatten_attrib_helper::process_attribute(ATTRIB*, ENTITY_LIST&, component_handle*) {
    return false;
}

bool asm_flatten_attrib_helper::process_complex_collections_attribute(ENTITY_LIST, ENTITY_LIST,
                                                                      component_handle*) {
    return false;
}

void asm_flatten_attrib_helper::forget_failed_flattening() {}

namespace {

// `path`, a path of the model that `from` places (of `model` for no `from`), as a path of
// `model`; null when `path` belongs to another model.
component_handle* path_through(asm_model* model, component_handle* from,
                               const component_handle* path) {
    const asm_model* start = from != nullptr ? from->sub_model() : model;
    if (start == nullptr || path->get_owning_model() != start)
        return nullptr;
    // Indices are gathered from the end of the path to its root and replayed backwards. A path
    // through component 2 and then its component 0 gives {0, 2}, and is followed as component(2),
    // then component(0), below `from`. Handles missing on the way are made.
    std::vector<int> steps;
    for (const component_handle* p = path; p != nullptr; p = p->parent())
        steps.push_back(p->index());
    component_handle* at = from;
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
        at = at != nullptr ? at->component(*it) : model->component(*it);
        if (at == nullptr)
            return nullptr;
    }
    return at;
}

// Kernel bookkeeping that a flattening neither asks about nor places.
bool is_kernel_link(const ATTRIB* a) {
    return is_ATTRIB_COLLECTION_MEMBER(a) || is_ATTRIB_REFERENCE_LINK(a);
}

void add_collections_holding(const ENTITY* entity, ENTITY_LIST& found) {
    for (const ATTRIB* a = entity->attrib(); a != nullptr; a = a->next()) {
        if (is_ATTRIB_COLLECTION_MEMBER(a))
            found.add(static_cast<const ATTRIB_COLLECTION_MEMBER*>(a)->collection());
    }
}

// A model whose attributes a flattening meets: the flattened model itself (no component) or
// the model at the end of a component path; and the collections that hold what was met there.
struct flatten_context {
    component_handle* component;
    ENTITY_LIST collections;

    const KEPtransf* placement() const {
        // Null for the model itself and for an identity placement, which spares ask() its
        // bookkeeping and leaves the copied collections unmoved.
        return component != nullptr && !component->placement().is_identity()
                   ? &component->placement()
                   : nullptr;
    }
};

// Asks the helper about one attribute and places what it attached to the flattened entities.
void ask(asm_flatten_attrib_helper& helper, ATTRIB* attribute, ENTITY_LIST& flattened,
         flatten_context& context) {
    const KEPtransf* placement = context.placement();
    // What the entities carry before the helper runs, so that only its additions are moved. If an
    // earlier call attached one attribute and this one attaches a second, moving both would place
    // the first twice.
    ENTITY_LIST before;
    if (placement != nullptr) {
        for (int i = 0; i < flattened.count(); ++i) {
            for (ATTRIB* a = flattened[i]->attrib(); a != nullptr; a = a->next())
                before.add(a);
        }
    }
    helper.process_attribute(attribute, flattened, context.component);
    add_collections_holding(attribute, context.collections);
    if (placement == nullptr)
        return;
    ENTITY_LIST done;
    for (int i = 0; i < flattened.count(); ++i) {
        for (ATTRIB* a : vexo_internal::attributes_of(flattened[i]->attrib())) {
            // An override therefore attaches attributes in the coordinates of the source model;
            // the placement of the path is applied here.
            if (before.lookup(a) < 0 && !is_kernel_link(a))
                a->trans_owner_list(*placement, done);
        }
    }
}

}  // namespace

ENTITY_LIST* asm_flatten_attrib_helper::get_flattened_ents(component_handle* component,
                                                           component_handle* sub,
                                                           component_entity_handle* entity) {
    if (model_ == nullptr || entity == nullptr ||
        (component != nullptr && component->get_owning_model() != model_))
        return nullptr;
    // The full path is put together in up to three legs: `component` from the flattened model,
    // `sub` from the model that it places, then the entity handle's own path from there. Each leg
    // must start in the model where the one before ended, or the result is null.
    component_handle* at = component;
    if (sub != nullptr && (at = path_through(model_, at, sub)) == nullptr)
        return nullptr;
    if ((at = path_through(model_, at, entity->component())) == nullptr)
        return nullptr;
    // Only a lookup, since an entity without a handle on this path cannot have been recorded.
    const component_entity_handle* reached =
        vexo_assembly_access::find_entity_handle(at, entity->entity());
    const std::intptr_t* index = reached != nullptr ? index_.find(reached) : nullptr;
    return index != nullptr ? &flattened_[static_cast<std::size_t>(*index)] : nullptr;
}

void vexo_assembly_access::flatten(asm_model& model, asm_flatten_attrib_helper& helper, BODY*& flat,
                                   ENTITY_LIST& collections) {
    // Set before anything else, so that get_flattened_ents() answers when the helper calls it in
    // the middle of the flattening.
    helper.model_ = &model;
    // The model itself, then every component path, depth first in component order.
    std::vector<flatten_context> contexts(1);
    std::vector<component_handle*> pending;
    // Pushed from last to first so that component 0 is popped first. If component 0 has children
    // 0.0 and 0.1 and is followed by 1, the contexts come out as 0, 0.0, 0.1, 1. A model placed
    // twice gets a context for each path.
    for (int i = model.component_count(); i-- > 0;)
        pending.push_back(model.component(i));
    while (!pending.empty()) {
        component_handle* c = pending.back();
        pending.pop_back();
        contexts.push_back(flatten_context{c, {}});
        for (int i = c->sub_model()->component_count(); i-- > 0;)
            pending.push_back(c->component(i));
    }

    // Every body, face and edge of every component becomes a body, face or edge of one body.
    struct met {
        ENTITY* source;
        std::size_t context;
        std::size_t flattened;
    };
    std::vector<met> entities;
    flat = new BODY();
    // Ties a source entity on one path to its copy: the handle maps to a slot in flattened_, and
    // the slot holds the copy. The vector grows only in this pass, so the list pointers given to
    // the helper later stay valid.
    auto record = [&](std::size_t context, ENTITY* source, ENTITY* copy) {
        component_entity_handle* handle = entity_handle(contexts[context].component, source);
        const std::size_t at = helper.flattened_.size();
        helper.index_.insert(handle, static_cast<std::intptr_t>(at));
        helper.flattened_.emplace_back();
        helper.flattened_.back().add(copy);
        entities.push_back(met{source, context, at});
    };
    // Context 0 is the flattened model itself and has no component to make handles through, so the
    // copying starts at 1.
    for (std::size_t k = 1; k < contexts.size(); ++k) {
        const asm_model* placed = contexts[k].component->sub_model();
        for (int b = 0; b < placed->body_count(); ++b) {
            BODY* body = placed->body(b);
            // Each body on each path maps to the same flat body, so attributes of different source
            // bodies meet on one entity.
            record(k, body, flat);
            for (int f = 0; f < body->face_count(); ++f) {
                FACE* face = body->face(f);
                FACE* face_copy = new FACE(flat);
                record(k, face, face_copy);
                for (int e = 0; e < face->edge_count(); ++e)
                    record(k, face->edge(e), new EDGE(face_copy));
            }
        }
    }

    // The attributes of the component entities, then those of the property owners of each
    // model met.
    for (const met& m : entities) {
        for (ATTRIB* a : vexo_internal::attributes_of(m.source->attrib())) {
            if (!is_kernel_link(a))
                ask(helper, a, helper.flattened_[m.flattened], contexts[m.context]);
        }
        add_collections_holding(m.source, contexts[m.context].collections);
    }
    for (flatten_context& context : contexts) {
        const asm_model* holder =
            context.component != nullptr ? context.component->sub_model() : &model;
        // Owners belong to the model that made the handle, which may be any model on the way down.
        // Its handles hold paths starting at that model, and passing context.component to
        // get_flattened_ents() carries them over to the flattened one.
        const vexo_vector<component_entity_handle*>& handles = holder->entity_handles_;
        // Goes by index and reads the size again each time, because the list may grow while the
        // helper runs.
        for (std::size_t i = 0; i < handles.size(); ++i) {
            ATTRIB_COMPONENT_ENTITY_PROP_OWNER* owner = handles[i]->property_owner();
            ENTITY_LIST* flattened =
                owner != nullptr ? helper.get_flattened_ents(context.component, nullptr, handles[i])
                                 : nullptr;
            if (flattened == nullptr)
                continue;
            for (ATTRIB* a : vexo_internal::attributes_of(owner->attrib())) {
                if (!is_kernel_link(a))
                    ask(helper, a, *flattened, context);
            }
        }
    }

    // The collections that hold what was met, and those that hold them, copied in one go per
    // model, so that copies of nested collections hold each other; a member that is a
    // component entity becomes its flattened entity, and the helper sees to the others.
    for (flatten_context& context : contexts) {
        ENTITY_LIST& sources = context.collections;
        // The list grows during the loop, which is how nesting of any depth is covered. If a
        // member is in C1 and C1 is in C2, the list starts as {C1}, the first pass adds C2, and
        // the second looks for holders of C2.
        for (int i = 0; i < sources.count(); ++i)
            add_collections_holding(sources[i], sources);
        if (sources.count() == 0)
            continue;
        // Looks members up through this context's own component, so each placement of a shared
        // model gets copies naming its own flattened entities. Null means no replacement is known,
        // as for everything met in the model itself.
        const vexo_internal::member_mapping place = [&](ENTITY* member) -> ENTITY* {
            const component_entity_handle* handle =
                context.component != nullptr ? find_entity_handle(context.component, member)
                                             : nullptr;
            const std::intptr_t* at = handle != nullptr ? helper.index_.find(handle) : nullptr;
            return at != nullptr ? helper.flattened_[static_cast<std::size_t>(*at)][0] : nullptr;
        };
        ENTITY_LIST copies;
        vexo_internal::copy_entities(sources, copies, &place);
        if (const KEPtransf* placement = context.placement()) {
            // Shared by all copies of this context, so that the transforms know what has already
            // been moved when collections are nested.
            ENTITY_LIST done;
            for (int i = 0; i < copies.count(); ++i)
                copies[i]->apply_transform(*placement, done);
        }
        // Called after the copies are moved, and only for contexts that met a collection.
        helper.process_complex_collections_attribute(sources, copies, context.component);
        for (int i = 0; i < copies.count(); ++i)
            collections.add(copies[i]);
    }
}

outcome api_asm_model_flatten(asm_model* model, asm_flatten_attrib_helper& helper, BODY*& flat,
                              ENTITY_LIST& collections) {
    flat = nullptr;
    // Checked outside the api_call and returned at once, because going through forget() would wipe
    // the results of the flattening that the helper already served.
    if (vexo_assembly_access::in_use(helper))
        return outcome(VEXO_ERR_ARGUMENT, "a flatten helper serves one flattening");
    // Results are built in locals, so after a failure flat is null and the caller's collections
    // are as they were.
    BODY* made = nullptr;
    ENTITY_LIST copies;
    outcome result = api_call(true, [&] {
        require(model != nullptr, "a model to flatten");
        vexo_assembly_access::flatten(*model, helper, made, copies);
    });
    if (!result.ok()) {
        vexo_assembly_access::forget(helper);
        return result;
    }
    flat = made;
    for (int i = 0; i < copies.count(); ++i)
        collections.add(copies[i]);
    return result;
}

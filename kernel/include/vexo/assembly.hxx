#pragma once

#include "vexo/attrib.hxx"
#include "vexo/collection.hxx"
#include "vexo/model.hxx"

VEXO_DECLARE_ENTITY_GLOBALS(ATTRIB_COMPONENT_ENTITY_PROP_OWNER, VEXO_API)

// Assemblies: models that place other models.
//
// An asm_model is an application object. It names bodies of its own and components, each a
// model placed by a transform; a placed model may place others in turn. What a model reaches
// is named by handles that the model keeps, one per component path and one per entity reached
// through a path, so that handles compare by address:
//  - a component_handle names a path from its owning model: a component of the model, a
//    component of that component's model, and so on;
//  - a component_entity_handle names a body, face or edge of a body of the model at the end of
//    a path.
// A model carries properties for an entity it reaches in a property owner
// (ATTRIB_COMPONENT_ENTITY_PROP_OWNER): an attribute of no owner entity that PMI and other
// attributes attach to, so that each placement of a part can be annotated apart.
//
// Lifetimes. A model names its bodies and the models it places without owning them: they must
// outlive it. The model owns its handles and its property owners; destroying it loses the
// property owners. A property owner, and each roll-back copy of it, keeps its handle alive, so a
// handle may outlive its model; it then answers no owning model and no placed model.

class asm_model;
class component_handle;
class component_entity_handle;
class ATTRIB_COMPONENT_ENTITY_PROP_OWNER;

// What the two kinds of handle share: their owning model, and the count of those that hold the
// handle (the model while it lives, the handles that extend it, property owners). The last one
// to let go deletes it.
class VEXO_API asm_handle : public VEXO_OBJECT {
  public:
    asm_handle(const asm_handle&) = delete;
    asm_handle& operator=(const asm_handle&) = delete;

    // Null once the model is gone.
    asm_model* get_owning_model() const { return model_; }

  protected:
    explicit asm_handle(asm_model* model) : model_(model) {}
    virtual ~asm_handle() = default;

  private:
    friend class asm_model;
    friend class component_handle;
    friend class component_entity_handle;
    friend class ATTRIB_COMPONENT_ENTITY_PROP_OWNER;
    friend struct vexo_assembly_access;
    void hold() { ++holders_; }
    void release();
    // The model is going; the handle stays for those that still hold it.
    virtual void orphan();
    asm_model* model_;
    int holders_ = 1;
};

class VEXO_API component_handle : public asm_handle {
  public:
    // The component this one is placed in, or null for a component of the owning model itself.
    component_handle* parent() const { return parent_; }
    // Its place among the components of the parent's model (of the owning model for none).
    int index() const { return index_; }
    // The placed model; null once the owning model is gone.
    asm_model* sub_model() const { return sub_model_; }
    // Where the placed model's coordinates lie in the owning model's.
    const KEPtransf& placement() const { return placement_; }
    // The placed model's component `index`, reached through this one; null when there is none.
    component_handle* component(int index);

  private:
    friend class asm_model;
    friend struct vexo_assembly_access;
    component_handle(asm_model* owner, component_handle* parent, int index, asm_model* sub_model,
                     const KEPtransf& placement);
    ~component_handle() override;
    void orphan() override;
    component_handle* parent_;
    int index_;
    asm_model* sub_model_;
    KEPtransf placement_;
    vexo_vector<component_handle*> components_;  // made on demand; null until then
    vexo_detail::pointer_table entities_;        // ENTITY* -> component_entity_handle*
};

class VEXO_API component_entity_handle : public asm_handle {
  public:
    component_handle* component() const { return component_; }
    ENTITY* entity() const { return entity_; }
    // The model's property owner for the entity, or null.
    ATTRIB_COMPONENT_ENTITY_PROP_OWNER* property_owner() const { return property_owner_; }

  private:
    friend class asm_model;
    friend class ATTRIB_COMPONENT_ENTITY_PROP_OWNER;
    friend struct vexo_assembly_access;
    component_entity_handle(asm_model* owner, component_handle* component, ENTITY* entity);
    ~component_entity_handle() override;
    component_handle* component_;
    ENTITY* entity_;
    // Kept by the property owner as it is made, lost, rolled back or forward.
    ATTRIB_COMPONENT_ENTITY_PROP_OWNER* property_owner_ = nullptr;
};

// An ordered set of component entity handles: add answers the handle's index (the existing one
// for a duplicate).
class VEXO_API component_entity_handle_list : public VEXO_OBJECT {
  public:
    int add(component_entity_handle* handle);  // -1 for null
    int lookup(const component_entity_handle* handle) const;
    int count() const { return static_cast<int>(handles_.size()); }
    component_entity_handle* operator[](int index) const;  // null outside the list
    void clear();
    void init() const { cursor_ = 0; }
    component_entity_handle* next() const;  // null at the end

  private:
    vexo_vector<component_entity_handle*> handles_;
    vexo_detail::pointer_table index_;
    mutable int cursor_ = 0;
};

class VEXO_API asm_model : public VEXO_OBJECT {
  public:
    asm_model() = default;
    // Loses the model's property owners and lets go of its handles.
    ~asm_model();
    asm_model(const asm_model&) = delete;
    asm_model& operator=(const asm_model&) = delete;

    // FALSE for a null or lost body and for one the model already names.
    logical add_body(BODY* body);
    int body_count() const { return bodies_.iteration_count(); }
    BODY* body(int index) const;
    logical names_body(const BODY* body) const { return bodies_.lookup(body) >= 0; }

    // Places `sub_model` by `placement`; null when it is null, or is this model or places it
    // (directly or through others), since a model cannot hold itself.
    component_handle* add_component(asm_model* sub_model, const KEPtransf& placement);
    int component_count() const { return static_cast<int>(components_.size()); }
    component_handle* component(int index) const;

    // Whether this model is `other` or places it, directly or through others.
    logical reaches(const asm_model* other) const;

  private:
    friend class component_handle;
    friend struct vexo_assembly_access;
    struct placed {
        asm_model* model;
        KEPtransf placement;
    };
    ENTITY_LIST bodies_;
    vexo_vector<placed> components_;
    // The handle of each of its components.
    vexo_vector<component_handle*> direct_;
    // Every handle the model made, in order of making: each is made after those it extends.
    vexo_vector<component_handle*> component_handles_;
    vexo_vector<component_entity_handle*> entity_handles_;
};

// The properties a model carries for one component entity. It has no owner entity: the model
// keeps it, and attributes (PMI among them) attach to it. It is neither saved nor copied, as
// the model it belongs to is neither.
class VEXO_API ATTRIB_COMPONENT_ENTITY_PROP_OWNER : public ATTRIB {
    VEXO_DECLARE_ENTITY(ATTRIB_COMPONENT_ENTITY_PROP_OWNER, ATTRIB)

    ATTRIB_COMPONENT_ENTITY_PROP_OWNER() = default;

    // Null for one read from a file, which no model holds.
    component_entity_handle* get_component_entity() const { return handle_; }

    void lose() override;
    // The handle names its owner exactly while the owner is not lost, through roll-back too.
    void roll_notify(BULLETIN_TYPE type, ENTITY* other) override;
    logical savable() const override;
    logical copyable() const override;

  protected:
    ~ATTRIB_COMPONENT_ENTITY_PROP_OWNER() override;
    // Member-wise: only make_copy uses them.
    ATTRIB_COMPONENT_ENTITY_PROP_OWNER(const ATTRIB_COMPONENT_ENTITY_PROP_OWNER&) = default;
    ATTRIB_COMPONENT_ENTITY_PROP_OWNER& operator=(const ATTRIB_COMPONENT_ENTITY_PROP_OWNER&) =
        default;

  private:
    friend struct vexo_assembly_access;
    explicit ATTRIB_COMPONENT_ENTITY_PROP_OWNER(component_entity_handle* handle);
    component_entity_handle* handle_ = nullptr;
};

// The handle of `entity` (a body, face or edge of a body of the component's model) reached
// through `component`. An argument error when the entity is none of these.
VEXO_API outcome api_asm_get_component_entity_handle(ENTITY* entity, component_handle* component,
                                                     component_entity_handle*& handle);

// The model's property owner of the component entity; when it has none, a new one if
// `create_if_absent` is TRUE, null otherwise.
VEXO_API outcome api_asm_component_entity_get_property_owner(
    component_entity_handle* handle, ATTRIB_COMPONENT_ENTITY_PROP_OWNER*& owner,
    logical create_if_absent = FALSE);

// The component entities of `model` that the collection's members stand for: each member that
// is a property owner of the model gives its handle, in member order.
VEXO_API outcome api_asm_collection_get_component_entities(const KEPCOLLECTION* collection,
                                                           const asm_model* model,
                                                           component_entity_handle_list& found);

// The component entities of `model` whose property owner carries an attribute whose identity
// at the level of `type` is `type` (find_any_attrib), in the order their handles were made.
VEXO_API outcome api_asm_model_find_component_entities_with_property(
    const asm_model* model, int type, component_entity_handle_list& found);

// --- Flattening -----------------------------------------------------------------------------

// What a flattening asks about the attributes it meets. The base takes care of none: a
// flattened model then carries no attribute of its components.
class VEXO_API asm_flatten_attrib_helper : public VEXO_OBJECT {
  public:
    asm_flatten_attrib_helper() = default;
    asm_flatten_attrib_helper(const asm_flatten_attrib_helper&) = default;
    asm_flatten_attrib_helper& operator=(const asm_flatten_attrib_helper&) = default;

    // An attribute on a component entity or on a property owner. `flattened`: the entities that
    // the attribute's owner became (for a property owner, those of its component entity).
    // `component`: the component whose model holds the attribute, null for the model being
    // flattened; the attribute is in that model's coordinates, and whatever the helper attaches
    // to the flattened entities is then placed by the component's placement. Answers whether
    // the helper took care of the attribute.
    virtual bool process_attribute(ATTRIB* attribute, ENTITY_LIST& flattened,
                                   component_handle* component);
    // Collections of one component's model (null: of the model being flattened) that hold
    // attributes or entities met while flattening, and their copies: the copy of sources[k] is
    // copies[k]. A copy holds the flattened entities of the source's component-entity members
    // and no other members, so that the helper may add the copies of the others.
    virtual bool process_complex_collections_attribute(ENTITY_LIST sources, ENTITY_LIST copies,
                                                       component_handle* component);
    virtual ~asm_flatten_attrib_helper() = default;

    // The entities that `entity` became, where `entity` is reached from the flattened model
    // through `component` (or from the model itself for null), then through `sub` (a path of
    // that component's model, or none); null when it became none.
    ENTITY_LIST* get_flattened_ents(component_handle* component, component_handle* sub,
                                    component_entity_handle* entity);

  protected:
    // A flattening this helper served failed, and what it made is gone again: a helper that
    // keeps anything of what it was asked forgets it here, so that it may serve another.
    virtual void forget_failed_flattening();

  private:
    friend struct vexo_assembly_access;
    // The model being flattened, and per component entity that it reaches (its handle, owned by
    // the model) the entities it became.
    asm_model* model_ = nullptr;
    vexo_vector<ENTITY_LIST> flattened_;
    vexo_detail::pointer_table index_;
};

// Flattens `model`: every body of every component, at any depth, becomes faces and edges of one
// new body, `flat`, placed by the components' placements. The helper is asked about every
// attribute on the component entities and on the property owners of the model and of the
// models it places, then about the collections that hold attributes or entities met, which are
// copied; `collections` receives the copies. A helper serves one flattening; after one that
// failed it may serve another.
VEXO_API outcome api_asm_model_flatten(asm_model* model, asm_flatten_attrib_helper& helper,
                                       BODY*& flat, ENTITY_LIST& collections);

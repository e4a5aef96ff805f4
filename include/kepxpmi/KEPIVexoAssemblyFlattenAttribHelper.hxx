#pragma once

#include "kepxpmi/export.hxx"
#include "vexo/assembly.hxx"

// What the PMI of an assembly becomes when the kernel flattens it (api_asm_model_flatten). For
// each PMI attribute met on a component entity or a property owner the helper makes a new one
// on the first entity that the owner became; where the PMI stands on component entities
// through property owners (datum targets, the datums of a tolerance's frame), the copies stand
// on the flattened entities. It records each attribute with its copy, and from these pairs
// fills the member lists of the copied collections (captures, dimensions). Named string
// attributes go to flattened entities that have no name yet. A helper serves one flattening.
class KEPXPMI_API KEPIVexoAssemblyFlattenAttribHelper : public asm_flatten_attrib_helper {
  public:
    KEPIVexoAssemblyFlattenAttribHelper() = default;
    KEPIVexoAssemblyFlattenAttribHelper(const KEPIVexoAssemblyFlattenAttribHelper&) = default;
    KEPIVexoAssemblyFlattenAttribHelper& operator=(const KEPIVexoAssemblyFlattenAttribHelper&) =
        default;

    // Makes the attribute's copy (see process_attribute_internal) and records the pair unless
    // the attribute or the copy is recorded already.
    bool process_attribute(ATTRIB* attribute, ENTITY_LIST& flattened,
                           component_handle* component) override;
    // For each source collection, the copy at the same place in `copies` (an empty source is
    // passed over with its copy): a copy holding fewer members than its source receives, for
    // each member of the source in order, the copy of a PMI attribute (the one made for
    // `component`, else the one recorded) or the copy of a collection of the sources; other
    // members add nothing. False at a null source or a missing copy.
    bool process_complex_collections_attribute(ENTITY_LIST sources, ENTITY_LIST copies,
                                               component_handle* component) override;
    ~KEPIVexoAssemblyFlattenAttribHelper() override = default;

    // The copy recorded for a source attribute, or null.
    ATTRIB* GetCopiedAttrib(const ATTRIB* source) const;
    // A new collection holding, in member order, the first flattened entity of each component
    // entity that a member of the source stands for as its property owner; `component` is the
    // path of the model that holds the property owners (null: the model being flattened).
    // Members of other kinds, and component entities that became nothing, add nothing.
    KEPCOLLECTION* MapCollection(const KEPCOLLECTION* source, component_handle* component);

  protected:
    // The copies recorded are gone with the failed flattening that made them.
    void forget_failed_flattening() override;

  private:
    // The copy the attribute's class calls for, on the first flattened entity: datums and
    // datum targets standing on property owners, geometric tolerances, texts and roughness;
    // named strings go onto the flattened entities without a name. Answers whether the
    // attribute was taken care of, `copy` being what was made (null when nothing was).
    bool process_attribute_internal(ATTRIB* attribute, ENTITY_LIST& flattened,
                                    component_handle* component, ATTRIB*& copy);
    // False for a null one of the two, a source recorded already or a copy recorded already.
    bool add_ori_copied_attrib_pair(ATTRIB* source, ATTRIB* copy);

    // The copy made of the source for that component, or null.
    ATTRIB* copy_for(const ATTRIB* source, const component_handle* component) const;
    static const void* placed_key(const component_handle* component);

    // Parallel: the copy of source_attributes_[k] is copied_attributes_[k].
    ENTITY_LIST source_attributes_;
    ENTITY_LIST copied_attributes_;
    // The pairs once more, per component path: a part placed twice has its attributes copied
    // once per placement, and each placement's collections show that placement's copies.
    struct placed_pairs {
        ENTITY_LIST sources;
        ENTITY_LIST copies;
    };
    vexo_vector<placed_pairs> placed_;
    // The place in placed_ of each component's pairs (a key of its own standing for no component).
    vexo_detail::pointer_table placed_index_;
};

#include "kepxpmi/kepxpmi_clippingplane.hxx"

#include "kepxpmi/kepxpmi_versions.hxx"
#include "kepxpmi_directions.hxx"
#include "vexo/file.hxx"

namespace {
vexo_mmgr_guard clipping_plane_mmgr_guard;
// Stamp of the records this release makes.
constexpr int record_version = 3500;
}  // namespace

KEPXPMI_CLIPPINGPLANE::KEPXPMI_CLIPPINGPLANE(const KEPposition& position, const KEPvector& normal)
    : version_(record_version), position_(position), normal_(normal) {}

KEPXPMI_CLIPPINGPLANE::~KEPXPMI_CLIPPINGPLANE() = default;

void KEPXPMI_CLIPPINGPLANE::full_size(SizeAccumulator& size, logical) const {
    size += sizeof(*this);
}

void KEPXPMI_CLIPPINGPLANE::GetClippingPlaneData(KEPposition& position, KEPvector& normal) const {
    position = position_;
    normal = normal_;
}

void KEPXPMI_CLIPPINGPLANE::apply_transform(const KEPtransf& t) {
    position_ *= t;
    normal_ = kepxpmi_detail::turned(normal_, t);
}

// Record: version (always this release's), position, normal.
void SaveClippingPlane(const KEPXPMI_CLIPPINGPLANE* plane) {
    KEPposition position;
    KEPvector normal;
    plane->GetClippingPlaneData(position, normal);
    write_int(record_version);
    write_position(position);
    write_vector(normal);
}

KEPXPMI_CLIPPINGPLANE* RestoreClippingPlane() {
    // Records older than the first saved version have a layout this reader does not know.
    if (read_int() < KEPXPMI_FIRST_SAVED_VERSION)
        return nullptr;
    const KEPposition position = read_position();
    const KEPvector normal = read_vector();
    return new KEPXPMI_CLIPPINGPLANE(position, normal);
}

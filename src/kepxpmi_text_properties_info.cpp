/*
 * Holds the values of one text style, with a colour array that the record owns, and moves them to
 * and from a save file as a flat run of numbers. Nothing in the file labels a value, so Save and
 * Restore have to agree on order and type. The two free functions at the end put a presence flag
 * in front, which lets an owner save a null record and get null back.
 */
#include "kepxpmi/kepxpmi_text_properties_info.hxx"

#include "vexo/file.hxx"

namespace {
// Both the length of the array and the number of reals in the file, so changing it changes the
// file format.
constexpr int color_count = 3;
// Stamped on records built from values. A restored record keeps the version it was read with, and
// a copy takes its source's, so saving again writes that same number.
constexpr int record_version = 3500;

// Allocates even when values is null, so Save and Restore can index the colour without a test.
double* new_color(const double* values) {
    double* color = vexo_new_array<double>(color_count);
    if (values != nullptr) {
        for (int i = 0; i < color_count; ++i)
            color[i] = values[i];
    }
    return color;
}
}  // namespace

KEPXPMI_TEXT_PROPERTIES_INFO::KEPXPMI_TEXT_PROPERTIES_INFO(int font_type, int fixed_pitch, int bold,
                                                           int italic, int underline,
                                                           int strike_through, int overline,
                                                           double ratio, double slant,
                                                           double height, const double* color)
    : version_(record_version),
      font_type_(font_type),
      fixed_pitch_(fixed_pitch),
      bold_(bold),
      italic_(italic),
      underline_(underline),
      strike_through_(strike_through),
      overline_(overline),
      ratio_(ratio),
      slant_(slant),
      height_(height),
      color_(new_color(color)) {}

// The starting point of a restore: the colour array has to exist before Restore writes into it.
KEPXPMI_TEXT_PROPERTIES_INFO::KEPXPMI_TEXT_PROPERTIES_INFO() : color_(new_color(nullptr)) {}

KEPXPMI_TEXT_PROPERTIES_INFO::KEPXPMI_TEXT_PROPERTIES_INFO(
    const KEPXPMI_TEXT_PROPERTIES_INFO& other)
    : VEXO_OBJECT(other),
      version_(other.version_),
      font_type_(other.font_type_),
      fixed_pitch_(other.fixed_pitch_),
      bold_(other.bold_),
      italic_(other.italic_),
      underline_(other.underline_),
      strike_through_(other.strike_through_),
      overline_(other.overline_),
      ratio_(other.ratio_),
      slant_(other.slant_),
      height_(other.height_),
      color_(new_color(other.color_)) {}

KEPXPMI_TEXT_PROPERTIES_INFO::~KEPXPMI_TEXT_PROPERTIES_INFO() {
    vexo_delete_array(color_);
}

void KEPXPMI_TEXT_PROPERTIES_INFO::full_size(SizeAccumulator& size, logical) const {
    size += sizeof(KEPXPMI_TEXT_PROPERTIES_INFO);
}

// Writes eight integers, then six reals: ratio, slant, height and the three colour components.
void KEPXPMI_TEXT_PROPERTIES_INFO::Save() const {
    write_int(version_);
    write_int(font_type_);
    write_int(fixed_pitch_);
    write_int(bold_);
    write_int(italic_);
    write_int(underline_);
    write_int(strike_through_);
    write_int(overline_);
    write_real(ratio_);
    write_real(slant_);
    write_real(height_);
    for (int i = 0; i < color_count; ++i)
        write_real(color_[i]);
}

// Reads in exactly the order of Save; a field added to one has to be added at the same place in
// the other.
void KEPXPMI_TEXT_PROPERTIES_INFO::Restore() {
    version_ = read_int();
    font_type_ = read_int();
    fixed_pitch_ = read_int();
    bold_ = read_int();
    italic_ = read_int();
    underline_ = read_int();
    strike_through_ = read_int();
    overline_ = read_int();
    ratio_ = read_real();
    slant_ = read_real();
    height_ = read_real();
    for (int i = 0; i < color_count; ++i)
        color_[i] = read_real();
}

void SaveTextPropertiesInfo(const KEPXPMI_TEXT_PROPERTIES_INFO* record) {
    if (record == nullptr) {
        write_int(0);
        return;
    }
    write_int(1);
    record->Save();
}

KEPXPMI_TEXT_PROPERTIES_INFO* RestoreTextPropertiesInfo() {
    // With a flag other than 1 nothing more is read, as no record follows a 0.
    if (read_int() != 1)
        return nullptr;
    KEPXPMI_TEXT_PROPERTIES_INFO* record = new KEPXPMI_TEXT_PROPERTIES_INFO();
    // While it is being read the record has no owner yet, so its deletion is handed to error_end
    // for a read that fails.
    error_begin();
    record->Restore();
    error_end(delete record);
    return record;
}

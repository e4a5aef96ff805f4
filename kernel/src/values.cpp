#include "vexo/values.hxx"

#include <cmath>

#include "vexo/errors.hxx"

// The rotation is held row by row: rotation()[i][j] is row i, column j, and a vector v maps to
// R v, so (R v)[i] = sum over j of R[i][j] * v[j].

namespace {

KEPvector rotate(const double (&r)[3][3], const KEPvector& v) {
    return KEPvector(r[0][0] * v.x() + r[0][1] * v.y() + r[0][2] * v.z(),
                     r[1][0] * v.x() + r[1][1] * v.y() + r[1][2] * v.z(),
                     r[2][0] * v.x() + r[2][1] * v.y() + r[2][2] * v.z());
}

// The zero vector has no direction; it normalises to itself rather than to NaNs, so that a
// unit vector made from it stays the zero vector through later transforms.
KEPvector unit(const KEPvector& v) {
    const double len = v.length();
    if (len == 0.0)
        return KEPvector();
    return KEPvector(v.x() / len, v.y() / len, v.z() / len);
}

}  // namespace

double KEPvector::length() const {
    return std::hypot(x_, y_, z_);
}

KEPvector& KEPvector::operator*=(const KEPtransf& t) {
    return *this = t.apply_to_vector(*this);
}

KEPunit_vector::KEPunit_vector(double x, double y, double z)
    : KEPvector(unit(KEPvector(x, y, z))) {}

KEPunit_vector::KEPunit_vector(const KEPvector& v) : KEPvector(unit(v)) {}

KEPunit_vector& KEPunit_vector::operator*=(const KEPtransf& t) {
    // The scale is applied too so that a negative one reverses the direction; renormalising
    // then removes its magnitude and any rounding of the rotation.
    KEPvector::operator=(unit(t.apply_to_vector(*this)));
    return *this;
}

KEPunit_vector normalise(const KEPvector& v) {
    return KEPunit_vector(v);
}

KEPposition& KEPposition::operator*=(const KEPtransf& t) {
    return *this = t.apply_to_position(*this);
}

KEPvector operator-(const KEPposition& a, const KEPposition& b) {
    return KEPvector(a.x() - b.x(), a.y() - b.y(), a.z() - b.z());
}

KEPposition operator+(const KEPposition& p, const KEPvector& v) {
    return KEPposition(p.x() + v.x(), p.y() + v.y(), p.z() + v.z());
}

KEPposition operator-(const KEPposition& p, const KEPvector& v) {
    return KEPposition(p.x() - v.x(), p.y() - v.y(), p.z() - v.z());
}

KEPvector operator+(const KEPvector& a, const KEPvector& b) {
    return KEPvector(a.x() + b.x(), a.y() + b.y(), a.z() + b.z());
}

KEPvector operator-(const KEPvector& a, const KEPvector& b) {
    return KEPvector(a.x() - b.x(), a.y() - b.y(), a.z() - b.z());
}

KEPvector operator*(double s, const KEPvector& v) {
    return KEPvector(s * v.x(), s * v.y(), s * v.z());
}

double operator%(const KEPvector& a, const KEPvector& b) {
    return a.x() * b.x() + a.y() * b.y() + a.z() * b.z();
}

KEPvector operator*(const KEPvector& a, const KEPvector& b) {
    return KEPvector(a.y() * b.z() - a.z() * b.y(), a.z() * b.x() - a.x() * b.z(),
                     a.x() * b.y() - a.y() * b.x());
}

KEPtransf::KEPtransf()
    : rotation_{{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}}, scale_(1.0), translation_() {}

// Exact, like operator==: a product that only rounds to the identity is not one.
logical KEPtransf::is_identity() const {
    return *this == KEPtransf();
}

KEPtransf KEPtransf::inverse() const {
    // q = s R p + t gives p = (1/s) R^T q - (1/s) R^T t; R^T is R's inverse as R is orthonormal.
    KEPtransf result;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            result.rotation_[i][j] = rotation_[j][i];
    }
    result.scale_ = 1.0 / scale_;
    result.translation_ = -result.scale_ * rotate(result.rotation_, translation_);
    return result;
}

KEPtransf operator*(const KEPtransf& a, const KEPtransf& b) {
    // b(a(p)) = sb Rb (sa Ra p + ta) + tb = (sa sb) (Rb Ra) p + (sb Rb ta + tb).
    KEPtransf result;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            result.rotation_[i][j] = b.rotation_[i][0] * a.rotation_[0][j] +
                                     b.rotation_[i][1] * a.rotation_[1][j] +
                                     b.rotation_[i][2] * a.rotation_[2][j];
        }
    }
    result.scale_ = a.scale_ * b.scale_;
    result.translation_ = b.apply_to_vector(a.translation_) + b.translation_;
    return result;
}

KEPtransf translate_transf(const KEPvector& v) {
    KEPtransf result;
    result.translation_ = v;
    return result;
}

KEPtransf rotate_transf(double angle, const KEPvector& axis) {
    KEPtransf result;
    const KEPvector k = unit(axis);
    if (k == KEPvector())
        return result;
    // Rodrigues: R = c I + s [k]x + (1 - c) k k^T, which turns counterclockwise seen from the
    // tip of k.
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const double u = 1.0 - c;
    const double kx = k.x(), ky = k.y(), kz = k.z();
    const double r[3][3] = {{c + u * kx * kx, u * kx * ky - s * kz, u * kx * kz + s * ky},
                            {u * ky * kx + s * kz, c + u * ky * ky, u * ky * kz - s * kx},
                            {u * kz * kx - s * ky, u * kz * ky + s * kx, c + u * kz * kz}};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            result.rotation_[i][j] = r[i][j];
    }
    return result;
}

KEPtransf scale_transf(double factor) {
    // A zero or non-finite scale would leave a transform without an inverse.
    if (factor == 0.0 || !std::isfinite(factor)) {
        sys_error(VEXO_ERR_ARGUMENT, "scale factor must be finite and nonzero");
    }
    KEPtransf result;
    result.scale_ = factor;
    return result;
}

bool operator==(const KEPtransf& a, const KEPtransf& b) {
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            if (a.rotation_[i][j] != b.rotation_[i][j])
                return false;
        }
    }
    return a.scale_ == b.scale_ && a.translation_ == b.translation_;
}

KEPvector KEPtransf::apply_to_vector(const KEPvector& v) const {
    return scale_ * rotate(rotation_, v);
}

KEPposition KEPtransf::apply_to_position(const KEPposition& p) const {
    const KEPvector moved = apply_to_vector(p - KEPposition()) + translation_;
    return KEPposition(moved.x(), moved.y(), moved.z());
}

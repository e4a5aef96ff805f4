/*
 * Plain value types for geometry: vectors, unit vectors, positions and the transforms that act on
 * them. Positions and vectors hold the same three doubles but are separate types, so the compiler
 * picks the right treatment: a transform moves a position by its translation and leaves that out
 * for a vector. The free operators keep the two apart as well, since subtracting positions gives a
 * vector and adding a vector to a position gives a position.
 */
#pragma once

#include "vexo/export.hxx"
#include "vexo/memory.hxx"

// Booleans of the kernel's interfaces; 0 is false, anything else true.
using logical = int;
#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

class KEPtransf;

class VEXO_API KEPvector {
  public:
    KEPvector() = default;
    KEPvector(double x, double y, double z) : x_(x), y_(y), z_(z) {}
    double x() const { return x_; }
    double y() const { return y_; }
    double z() const { return z_; }
    void set_x(double v) { x_ = v; }
    void set_y(double v) { y_ = v; }
    void set_z(double v) { z_ = v; }
    double length() const;
    KEPvector& operator*=(const KEPtransf& t);  // rotation and scale, no translation
    // Exact comparison without a tolerance: results of arithmetic that differ in the last bit are
    // unequal, 0.0 equals -0.0, and a NaN component makes a vector unequal even to itself.
    friend bool operator==(const KEPvector& a, const KEPvector& b) {
        return a.x_ == b.x_ && a.y_ == b.y_ && a.z_ == b.z_;
    }
    friend bool operator!=(const KEPvector& a, const KEPvector& b) { return !(a == b); }

  private:
    double x_ = 0.0, y_ = 0.0, z_ = 0.0;
};

// A vector kept at unit length; the zero vector stays zero.
class VEXO_API KEPunit_vector : public KEPvector {
  public:
    // Starts along z, unlike the base class, whose default is the zero vector.
    KEPunit_vector() : KEPvector(0.0, 0.0, 1.0) {}
    KEPunit_vector(double x, double y, double z);
    // Explicit because the length is lost on the way: (0, 3, 4) becomes (0, 0.6, 0.8).
    explicit KEPunit_vector(const KEPvector& v);
    KEPunit_vector& operator*=(const KEPtransf& t);  // rotated, then renormalised
};

VEXO_API KEPunit_vector normalise(const KEPvector& v);

class VEXO_API KEPposition {
  public:
    KEPposition() = default;
    KEPposition(double x, double y, double z) : x_(x), y_(y), z_(z) {}
    double x() const { return x_; }
    double y() const { return y_; }
    double z() const { return z_; }
    void set_x(double v) { x_ = v; }
    void set_y(double v) { y_ = v; }
    void set_z(double v) { z_ = v; }
    KEPposition& operator*=(const KEPtransf& t);
    friend bool operator==(const KEPposition& a, const KEPposition& b) {
        return a.x_ == b.x_ && a.y_ == b.y_ && a.z_ == b.z_;
    }
    friend bool operator!=(const KEPposition& a, const KEPposition& b) { return !(a == b); }

  private:
    double x_ = 0.0, y_ = 0.0, z_ = 0.0;
};

VEXO_API KEPvector operator-(const KEPposition& a, const KEPposition& b);
VEXO_API KEPposition operator+(const KEPposition& p, const KEPvector& v);
VEXO_API KEPposition operator-(const KEPposition& p, const KEPvector& v);
VEXO_API KEPvector operator+(const KEPvector& a, const KEPvector& b);
VEXO_API KEPvector operator-(const KEPvector& a, const KEPvector& b);
VEXO_API KEPvector operator*(double s, const KEPvector& v);
VEXO_API double operator%(const KEPvector& a, const KEPvector& b);     // dot product
// Shares its precedence with % and groups from the left: a * b % c is the triple product (a * b) %
// c, while a % b * c scales c by the dot product.
VEXO_API KEPvector operator*(const KEPvector& a, const KEPvector& b);  // cross product

// An affine transform made of a rotation, a uniform scale and a translation:
// p -> scale * R p + translation.
class VEXO_API KEPtransf {
  public:
    KEPtransf();  // identity
    double scaling() const { return scale_; }
    // A reference to the member array, not a copy, so it must not outlive the transform.
    const double (&rotation() const)[3][3] { return rotation_; }
    KEPvector translation() const { return translation_; }
    logical is_identity() const;
    KEPtransf inverse() const;
    // a * b applies a first, then b.
    friend VEXO_API KEPtransf operator*(const KEPtransf& a, const KEPtransf& b);
    friend VEXO_API KEPtransf translate_transf(const KEPvector& v);
    friend VEXO_API KEPtransf rotate_transf(double angle, const KEPvector& axis);
    friend VEXO_API KEPtransf scale_transf(double factor);
    friend bool operator==(const KEPtransf& a, const KEPtransf& b);

    // Rotation and scale of a vector.
    KEPvector apply_to_vector(const KEPvector& v) const;
    // With scale 2, no rotation and translation (1, 0, 0), the position (3, 0, 0) goes to (7, 0,
    // 0), while the same vector goes to (6, 0, 0).
    KEPposition apply_to_position(const KEPposition& p) const;

  private:
    double rotation_[3][3];
    double scale_;
    KEPvector translation_;
};

VEXO_API KEPtransf translate_transf(const KEPvector& v);
VEXO_API KEPtransf rotate_transf(double angle, const KEPvector& axis);
// Order matters when combined with a translation by (1, 0, 0): translation * scaling by 2 takes
// the origin to (2, 0, 0), scaling * translation takes it to (1, 0, 0).
VEXO_API KEPtransf scale_transf(double factor);
VEXO_API bool operator==(const KEPtransf& a, const KEPtransf& b);

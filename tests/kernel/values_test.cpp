/*
 * Checks the arithmetic of positions, vectors, unit vectors and transforms, partly against results
 * worked out by hand and partly against rules that hold for a whole set of inputs. Between
 * vectors, * is the cross product and % the dot product; between transforms, * applies the left
 * operand first. assorted_transforms feeds the product and inverse tests with translations,
 * rotations, scales of both signs and mixtures. Computed results are compared through expect_near
 * within a fixed tolerance, while the tests on identity, equality and small whole numbers demand
 * exact results.
 */
#include <cmath>
#include <vector>

#include "test_support.hxx"

namespace {

constexpr double pi = 3.14159265358979323846;
// The tolerance is absolute, for each component. It suits the values here, which stay within some
// tens; much larger coordinates would need a relative one.
constexpr double tolerance = 1e-12;

void expect_near(const KEPvector& actual, const KEPvector& expected) {
    EXPECT_NEAR(actual.x(), expected.x(), tolerance);
    EXPECT_NEAR(actual.y(), expected.y(), tolerance);
    EXPECT_NEAR(actual.z(), expected.z(), tolerance);
}

// Subtracting the same point from both sides turns the positions into vectors, so the comparison
// does not depend on where a default position lies.
void expect_near(const KEPposition& actual, const KEPposition& expected) {
    expect_near(actual - KEPposition(), expected - KEPposition());
}

const KEPvector x_axis(1, 0, 0), y_axis(0, 1, 0), z_axis(0, 0, 1);

// Transforms with every kind of part, for the properties that hold for all of them.
std::vector<KEPtransf> assorted_transforms() {
    // Each scale factor here is finite and nonzero, which the inverse test relies on. A new entry
    // must keep to that.
    return {
        KEPtransf(),
        translate_transf(KEPvector(3, -4, 5)),
        rotate_transf(0.7, KEPvector(1, -2, 0.5)),
        scale_transf(2.5),
        scale_transf(-0.5),
        rotate_transf(-2.1, KEPvector(0, 1, 1)) * scale_transf(3) *
            translate_transf(KEPvector(-1, 2, 7)),
        translate_transf(KEPvector(0.25, 0, -9)) * rotate_transf(pi, z_axis) * scale_transf(0.125)};
}

class ValuesTest : public LeakCheckedTest {};

TEST_F(ValuesTest, TransformsMovePositionsAndVectors) {
    struct transform_case {
        const char* name;
        KEPtransf t;
        KEPposition position;  // where (1, 2, 3) goes
        KEPvector vector;      // where the vector (1, 2, 3) goes
    };
    // A quarter turn about z takes (x, y, z) to (-y, x, z), so (1, 2, 3) goes to (-2, 1, 3). Order
    // shows in the positions: translating first gives (2, 2, 3) and then (-2, 2, 3), while
    // rotating first gives (-2, 1, 3) and then (-1, 1, 3). The vector result is the same both
    // ways, because translation leaves vectors alone.
    const transform_case cases[] = {
        {"identity", KEPtransf(), {1, 2, 3}, {1, 2, 3}},
        {"translation leaves vectors",
         translate_transf(KEPvector(10, -5, 2)),
         {11, -3, 5},
         {1, 2, 3}},
        {"quarter turn about z", rotate_transf(pi / 2, z_axis), {-2, 1, 3}, {-2, 1, 3}},
        {"quarter turn about -z, unnormalised axis",
         rotate_transf(pi / 2, KEPvector(0, 0, -7)),
         {2, -1, 3},
         {2, -1, 3}},
        {"quarter turn about x", rotate_transf(pi / 2, x_axis), {1, -3, 2}, {1, -3, 2}},
        {"quarter turn about y", rotate_transf(pi / 2, y_axis), {3, 2, -1}, {3, 2, -1}},
        {"third of a turn about the diagonal cycles the axes",
         rotate_transf(2 * pi / 3, KEPvector(1, 1, 1)),
         {3, 1, 2},
         {3, 1, 2}},
        {"zero axis is no rotation", rotate_transf(1.0, KEPvector()), {1, 2, 3}, {1, 2, 3}},
        {"scale", scale_transf(2), {2, 4, 6}, {2, 4, 6}},
        {"negative scale", scale_transf(-1), {-1, -2, -3}, {-1, -2, -3}},
        {"translate, then rotate",
         translate_transf(KEPvector(1, 0, 0)) * rotate_transf(pi / 2, z_axis),
         {-2, 2, 3},
         {-2, 1, 3}},
        {"rotate, then translate",
         rotate_transf(pi / 2, z_axis) * translate_transf(KEPvector(1, 0, 0)),
         {-1, 1, 3},
         {-2, 1, 3}},
        {"scale, then translate",
         scale_transf(2) * translate_transf(KEPvector(1, 1, 1)),
         {3, 5, 7},
         {2, 4, 6}},
        {"translate, then scale",
         translate_transf(KEPvector(1, 1, 1)) * scale_transf(2),
         {4, 6, 8},
         {2, 4, 6}},
    };
    for (const transform_case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_near(c.t.apply_to_position(KEPposition(1, 2, 3)), c.position);
        expect_near(c.t.apply_to_vector(KEPvector(1, 2, 3)), c.vector);
        KEPposition p(1, 2, 3);
        // The compound operators must agree with the named methods, so both are held to the same
        // expected values.
        p *= c.t;
        expect_near(p, c.position);
        KEPvector v(1, 2, 3);
        v *= c.t;
        expect_near(v, c.vector);
    }
}

// Runs all 49 ordered pairs of the seven transforms, each with itself included, and compares the
// product with applying the two in turn.
TEST_F(ValuesTest, ProductAppliesLeftOperandFirst) {
    const KEPposition p(0.5, -1.5, 2);
    const KEPvector v(-3, 0.25, 1);
    const std::vector<KEPtransf> transforms = assorted_transforms();
    for (std::size_t i = 0; i < transforms.size(); ++i) {
        for (std::size_t j = 0; j < transforms.size(); ++j) {
            SCOPED_TRACE(testing::Message() << "a = " << i << ", b = " << j);
            const KEPtransf& a = transforms[i];
            const KEPtransf& b = transforms[j];
            expect_near((a * b).apply_to_position(p), b.apply_to_position(a.apply_to_position(p)));
            expect_near((a * b).apply_to_vector(v), b.apply_to_vector(a.apply_to_vector(v)));
        }
    }
}

TEST_F(ValuesTest, InverseUndoesTheTransform) {
    const KEPposition p(4, -2, 0.5);
    for (const KEPtransf& t : assorted_transforms()) {
        const KEPtransf inv = t.inverse();
        expect_near(inv.apply_to_position(t.apply_to_position(p)), p);
        expect_near(t.apply_to_position(inv.apply_to_position(p)), p);
        // The parts are checked one by one because errors can cancel on points: a scaling of -1
        // with a rotation matrix of minus identity would still map each point to itself.
        const KEPtransf round = t * inv;
        EXPECT_NEAR(round.scaling(), 1.0, tolerance);
        expect_near(round.translation(), KEPvector());
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                EXPECT_NEAR(round.rotation()[r][c], r == c ? 1.0 : 0.0, tolerance);
            }
        }
    }
}

TEST_F(ValuesTest, RotationIsProperRightHandedAndKeepsItsAxis) {
    const KEPvector axes[] = {{1, 2, 3}, {-0.3, 0, 4}, {0, -1, 0}, {5, 5, -1e-3}};
    const double angles[] = {0.1, 1.0, 2.5, -0.8};
    for (const KEPvector& axis : axes) {
        for (double angle : angles) {
            SCOPED_TRACE(testing::Message() << "angle " << angle);
            const KEPtransf t = rotate_transf(angle, axis);
            const auto& r = t.rotation();
            // Orthonormal with determinant +1: a rotation, not a reflection.
            for (int i = 0; i < 3; ++i) {
                // The dot product of each row with each row: 1 for a row with itself, 0 for two
                // different ones.
                for (int j = 0; j < 3; ++j) {
                    const double dot = r[i][0] * r[j][0] + r[i][1] * r[j][1] + r[i][2] * r[j][2];
                    EXPECT_NEAR(dot, i == j ? 1.0 : 0.0, tolerance);
                }
            }
            const KEPvector row0(r[0][0], r[0][1], r[0][2]), row1(r[1][0], r[1][1], r[1][2]),
                row2(r[2][0], r[2][1], r[2][2]);
            // The operators * and % have equal precedence and group from the left, so this is
            // (row0 * row1) % row2, the determinant. A reflection would give -1.
            EXPECT_NEAR(row0 * row1 % row2, 1.0, tolerance);

            const KEPunit_vector k = normalise(axis);
            expect_near(t.apply_to_vector(k), k);
            // Seen from the axis tip the turn is counterclockwise, by exactly the angle.
            const KEPunit_vector across = normalise(k * KEPvector(1, 0.5, -0.25));
            // The vector across is a unit vector perpendicular to the axis, so it turns by the
            // full angle. Its helper (1, 0.5, -0.25) must not be parallel to any axis in the
            // table, or the cross product would be zero.
            const KEPvector turned = t.apply_to_vector(across);
            EXPECT_NEAR(across % turned, std::cos(angle), tolerance);
            // The cosine is the same for 0.8 and -0.8; the sine along k tells them apart, being
            // about -0.717 for the angle -0.8.
            EXPECT_NEAR((across * turned) % k, std::sin(angle), tolerance);
        }
    }
}

TEST_F(ValuesTest, UnitVectorsStayUnitUnderScaling) {
    KEPunit_vector u(1, 0, 0);
    // Without renormalising, the result would be (0, 5, 0).
    u *= scale_transf(5) * rotate_transf(pi / 2, z_axis);
    expect_near(u, KEPvector(0, 1, 0));
    EXPECT_NEAR(u.length(), 1.0, tolerance);

    // A negative scale reverses a direction; translation does not touch it.
    u *= scale_transf(-0.01) * translate_transf(KEPvector(7, 7, 7));
    expect_near(u, KEPvector(0, -1, 0));

    // A zero direction has no length to divide by; it has to stay zero and not turn into NaN.
    KEPunit_vector zero(0, 0, 0);
    zero *= scale_transf(3) * rotate_transf(1.0, x_axis);
    EXPECT_EQ(zero, KEPvector());

    // A default unit vector is the z axis, unlike a default KEPvector, which is zero.
    EXPECT_EQ(KEPunit_vector(), KEPvector(0, 0, 1));
}

TEST_F(ValuesTest, NormaliseKeepsDirectionAtAnyMagnitude) {
    struct normalise_case {
        KEPvector in;
        KEPvector out;
    };
    const double h = std::sqrt(0.5);
    // The square of 1e-200 is below the smallest double and that of 1e200 above the largest. For
    // 1e-310 even the reciprocal overflows, so multiplying by one over the largest component would
    // fail as well. The zero vector stays zero.
    const normalise_case cases[] = {
        {{3, 4, 0}, {0.6, 0.8, 0}},
        {{0, 0, -2}, {0, 0, -1}},
        // Squaring these components would underflow or overflow.
        {{1e-200, 1e-200, 0}, {h, h, 0}},
        {{0, -1e-310, 0}, {0, -1, 0}},
        {{1e200, 0, -1e200}, {h, 0, -h}},
        {{0, 0, 0}, {0, 0, 0}},
    };
    for (const normalise_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.in.x() << " " << c.in.y() << " " << c.in.z());
        expect_near(normalise(c.in), c.out);
        expect_near(KEPunit_vector(c.in.x(), c.in.y(), c.in.z()), c.out);
    }
}

TEST_F(ValuesTest, VectorAlgebra) {
    EXPECT_EQ(x_axis * y_axis, z_axis);
    EXPECT_EQ(y_axis * z_axis, x_axis);
    // By components: 2*6 - 3*5 = -3, 3*4 - 1*6 = 6, 1*5 - 2*4 = -3. Such small whole numbers are
    // exact in a double, so no tolerance is needed.
    EXPECT_EQ(KEPvector(1, 2, 3) * KEPvector(4, 5, 6), KEPvector(-3, 6, -3));
    EXPECT_EQ(KEPvector(1, 2, 3) % KEPvector(4, -5, 6), 12.0);
    EXPECT_EQ(KEPposition(5, 5, 5) - KEPposition(1, 2, 3), KEPvector(4, 3, 2));
    EXPECT_EQ(KEPposition(1, 2, 3) + KEPvector(1, 1, 1), KEPposition(2, 3, 4));
    EXPECT_EQ(KEPposition(1, 2, 3) - KEPvector(1, 1, 1), KEPposition(0, 1, 2));
    EXPECT_EQ(2.0 * KEPvector(1, -2, 3) - KEPvector(1, 1, 1), KEPvector(1, -5, 5));
    EXPECT_DOUBLE_EQ(KEPvector(2, 3, 6).length(), 7.0);
}

TEST_F(ValuesTest, IdentityAndEqualityAreExact) {
    EXPECT_TRUE(KEPtransf().is_identity());
    EXPECT_TRUE(rotate_transf(0.0, KEPvector(1, 2, 3)).is_identity());
    EXPECT_TRUE(rotate_transf(1.0, KEPvector()).is_identity());
    EXPECT_TRUE(translate_transf(KEPvector()).is_identity());
    EXPECT_TRUE(scale_transf(1.0).is_identity());

    // The smallest difference in any part makes another transform.
    const KEPtransf differing[] = {translate_transf(KEPvector(0, 0, 1e-300)),
                                   rotate_transf(1e-300, z_axis), scale_transf(1.0 + 1e-15)};
    for (const KEPtransf& t : differing) {
        EXPECT_FALSE(t.is_identity());
        EXPECT_FALSE(t == KEPtransf());
    }
    EXPECT_TRUE(rotate_transf(0.3, y_axis) * scale_transf(2) ==
                rotate_transf(0.3, y_axis) * scale_transf(2));
}

TEST_F(ValuesTest, ScaleWithoutInverseIsRejected) {
    // A NaN compares false with each number, itself included, so a test against zero and infinity
    // by equality alone would let it through.
    for (double factor : {0.0, -0.0, HUGE_VAL, -HUGE_VAL, std::nan("")}) {
        SCOPED_TRACE(factor);
        try {
            scale_transf(factor);
            // Reached only when scale_transf returns, which makes a missing exception a failure.
            ADD_FAILURE() << "no error";
        } catch (const vexo_exception& e) {
            EXPECT_EQ(e.number(), VEXO_ERR_ARGUMENT);
        }
    }
}

}  // namespace
